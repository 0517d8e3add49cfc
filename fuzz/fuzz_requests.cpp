// Request building on any settings: the panel as the operator may have left it (number
// texts that are not numbers included), any chip, any block position or argument. The
// settings are collected as before every operation, then requests are built in any
// order. Every framed write must decode to one packet with a good check value that fits
// the largest request; raw transfers are whole chunks; nothing is read or written
// outside its buffer, however far past the image a position points.

#include "fuzz/fuzz_rig.h"
#include "link/codec.h"
#include "link/program_config.h"
#include "link/requests.h"

#include <cstring>
#include <vector>

namespace {

using namespace tqv;

// Checks every write as the request that caused it promises.
struct CheckingPort : SerialPort {
    enum class Expect { Frame, Raw, Query } expect = Expect::Frame;
    size_t writes = 0;
    void SetListener(SerialListener*) override {}
    void Open(const std::string&) override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    bool Write(const uint8_t* data, size_t length) override {
        ++writes;
        switch (expect) {
        case Expect::Raw:
            if (length != StreamChunkSize) __builtin_trap();
            break;
        case Expect::Query:
            if (length != IdentifyQuery.size() || std::memcmp(data, IdentifyQuery.data(), length) != 0)
                __builtin_trap();
            break;
        case Expect::Frame: {
            std::vector<uint8_t> frame(data, data + length), packet(LargestRequest + 1);
            size_t in = length, decoded = 0;
            if (DecodeFrame(frame.data(), in, packet.data(), packet.size(), decoded) != DecodeOk)
                __builtin_trap();
            // One frame per write; only the encoder's trailer of 0xFF bytes may follow.
            for (size_t i = 0; i < in; ++i)
                if (frame[i] != 0xFF) __builtin_trap();
            if (decoded > LargestRequest || CheckPacket(packet.data(), decoded) == CrcError) __builtin_trap();
            break;
        }
        }
        return true;
    }
};

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    if (size < 3) return 0;
    static fuzz::FuzzWorld world;
    static CheckingPort port1, port2;
    static Seams seams{world, world, world, world, world, port1, port2, world};
    Station st(Edition::English, seams);
    fuzz::ResetStation(st);
    fuzz::ChooseChip(st, world, fuzz::RowOf(data[0]));
    size_t at = 2;
    at += fuzz::SetControls(st.panel, data + at, size - at, data[1] % 32);
    st.Guarded([&] { CollectConfig(st.linkCtx); });

    // Then requests: an op byte and four argument bytes each.
    LinkContext& ctx = st.linkCtx;
    for (; at + 5 <= size; at += 5) {
        const uint8_t op = data[at];
        const uint32_t arg = U32(data + at + 1);
        ProgrammerChannel& ch = (op & 0x80) ? st.channel2 : st.channel1;
        CheckingPort& port = (op & 0x80) ? port2 : port1;
        port.expect = CheckingPort::Expect::Frame;
        switch (op % 13) {
        case 0:
            SendConfig(ctx, ch, static_cast<uint16_t>(arg));
            break;
        case 1:
            SendStreamStartShort(ctx, ch, static_cast<uint8_t>(arg));
            break;
        case 2:
            port.expect = CheckingPort::Expect::Raw;
            SendStreamBlock(ctx, ch);
            break;
        case 3:
            SendDownloadBlock(ctx, ch, arg);
            break;
        case 4:
            SendEndRequest(ch, static_cast<uint8_t>(arg));
            break;
        case 5:
            SendChipOp(ctx, ch, static_cast<uint8_t>(arg), static_cast<uint16_t>(arg >> 8));
            break;
        case 6:
            SendProgramBlock(ctx, ch, arg);
            break;
        case 7:
            SendStreamStart(ctx, ch, static_cast<uint8_t>(arg));
            break;
        case 8:
            port.expect = CheckingPort::Expect::Raw;
            ch.ProgressCount = arg;
            SendStreamChunk(ctx, ch);
            break;
        case 9: {
            // The operator's data of a write at address: up to the rest of the input.
            const size_t n = std::min<size_t>(arg >> 16, size - at - 5);
            const std::vector<uint8_t> bytes(data + at + 5, data + at + 5 + n);
            port1.expect = CheckingPort::Expect::Frame;
            const size_t before = port1.writes;
            const bool sent = SendWriteAddress(ctx, static_cast<uint16_t>(arg), bytes);
            if (sent != (port1.writes == before + 1)) __builtin_trap();
            if (sent != (!bytes.empty() && bytes.size() <= WriteAddressMaxData)) __builtin_trap();
            at += n;
            break;
        }
        case 10:
            port.expect = CheckingPort::Expect::Query;
            SendIdentifyQuery(ch);
            break;
        case 11:
            st.Guarded([&] { CollectConfig(st.linkCtx); });
            break;
        case 12: {
            // A settings change between two requests, as between two operations.
            at += fuzz::SetControls(st.panel, data + at + 5, size - at - 5, arg % 4);
            st.Guarded([&] { CollectConfig(st.linkCtx); });
            break;
        }
        }
    }
    return 0;
}
