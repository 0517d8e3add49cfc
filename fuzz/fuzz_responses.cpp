// The response handling of every state, raw-read mode included, on fuzzed answers. An
// input sets up what an operation may have left (the state each channel awaits, the
// chip, the panel, an image, a streamed read under way) and then sends answers that
// mostly pass the check value, so that they reach the handlers and not only the check:
// responses, progress packets, raw bytes, and the supervision ticks between them. The
// answers go through the real receive path, as a port delivers them.

#include "app/supervision.h"
#include "data/checksum.h"
#include "fuzz/fuzz_rig.h"
#include "link/codec.h"
#include "link/operation_table.h"

#include <cstring>
#include <vector>

namespace {

using namespace tqv;

constexpr ChannelState States[] = {
    StReadBlock,     StConfig, StBlockDownload, StStreamDownload, StBlankCheck, StErase,    StProgramBlock,
    StStreamProgram, StVerify, StStreamRead,    StWriteAddress,   StReadId,     StFirmware, StIdle};
constexpr size_t StateCount = sizeof States / sizeof States[0];

// The step of an automatic run that awaits the state, so its chain goes on from there.
Step AutoStepOf(ChannelState state) {
    if (state == StErase) return Step::AutoErase;
    if (state == StProgramBlock) return Step::AutoProgramBlocks;
    if (state == StStreamProgram) return Step::AutoProgramStream;
    if (state == StVerify) return Step::AutoVerify;
    return Step::None;
}

// A response or progress packet around payload, its check value right unless spoilt.
std::vector<uint8_t> Packet(uint8_t command, const uint8_t* payload, size_t n, bool spoil) {
    std::vector<uint8_t> p(PacketHeaderSize + n + PacketCrcSize, 0);
    p[0] = command;
    p[6] = static_cast<uint8_t>(n);
    p[7] = static_cast<uint8_t>(n >> 8);
    std::memcpy(p.data() + PacketHeaderSize, payload, n);
    const uint32_t end = static_cast<uint32_t>(PacketHeaderSize + n);
    PutU16(p.data() + end, static_cast<uint16_t>(PacketCrc(p.data(), 0, end - 1) ^ (spoil ? 1 : 0)));
    return p;
}

std::vector<uint8_t> Info(const uint8_t* bytes, size_t n, bool spoil) {
    std::vector<uint8_t> p(std::max<size_t>(8, n + 1), 0);
    p[0] = CmdInfo;
    std::memcpy(p.data() + 1, bytes, n);
    unsigned sum = 0;
    for (size_t i = 0; i < 7; ++i)
        sum += p[i];
    p[7] = static_cast<uint8_t>(0x100 - (sum & 0xFF) + (spoil ? 1 : 0));
    return p;
}

std::vector<uint8_t> Framed(const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> out(2 * packet.size() + 7);
    out.resize(EncodeFrame(packet.data(), packet.size(), out.data(), out.size()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    if (size < 6) return 0;
    static fuzz::FuzzWorld world;
    static quiet::InertPort port1, port2;
    static Seams seams{world, world, world, world, world, port1, port2, world};
    Station st(Edition::English, seams);
    fuzz::ResetStation(st);
    // Byte 0: chip. Byte 1: the state of channel 1, byte 2 that of channel 2 (low
    // nibbles), the flags of both (high nibbles). Byte 3: the streamed read. Byte 4:
    // panel settings to make, from byte 6 on.
    fuzz::ChooseChip(st, world, fuzz::RowOf(data[0]));
    for (int n = 1; n <= 2; ++n) {
        ProgrammerChannel& ch = st.Channel(n);
        const uint8_t b = data[n];
        ch.Connected = true;
        ch.StateCode = States[(b & 15) % StateCount];
        ch.Busy = b & 0x10;
        ch.RunningStep = (b & 0x20) ? AutoStepOf(ch.StateCode) : Step::None;
        ch.Streaming = b & 0x40;
        ch.Download.FirstStreamBlock = b & 0x80;
        ch.ProgressTotal = st.chip.SizeKiB;
        ch.PhaseTotal = 100;
    }
    const uint8_t read = data[3];
    st.link.RawReadActive = read & 1;
    st.link.StreamDownload = read & 2;
    st.load.DataLoaded = read & 4;
    st.link.RawReadCount = (read & 8) ? st.chip.ChipSize : uint32_t{read} << 8;
    st.load.ReadSize = st.link.RawReadCount;
    size_t at = 6;
    at += fuzz::SetControls(st.panel, data + at, size - at, data[4] % 16);
    // The image is the panel's too: a few bytes of it.
    st.buffer[data[5]] = data[5];

    // Then messages: a type byte, a length byte, that many bytes. Type bits 4-5: what;
    // bit 7: channel 2; bit 6: longer (bits 0-2 add 256 bytes each, or all three set: a
    // two-byte length follows); bit 3: a wrong check value.
    while (at + 2 <= size) {
        const uint8_t type = data[at];
        // Bits 6 and 0-2 all set: a two-byte length follows, for the block-sized answers.
        const bool wide = (type & 0x47) == 0x47 && at + 3 <= size;
        const size_t head = wide ? 3 : 2;
        const size_t length = wide ? data[at + 1] | size_t{data[at + 2]} << 8
                                   : data[at + 1] + ((type & 0x40) ? 256u * (type & 7) : 0u);
        const size_t n = std::min<size_t>(length, size - at - head);
        const uint8_t* body = data + at + head;
        at += head + n;
        quiet::InertPort& port = (type & 0x80) ? port2 : port1;
        const bool spoil = type & 8;
        switch ((type >> 4) & 3) {
        case 0: // a response: the command byte, then its payload
            if (n > 0) {
                const auto f = Framed(Packet(body[0], body + 1, n - 1, spoil));
                port.listener->OnReceiveData(f.data(), f.size());
            }
            break;
        case 1: { // a progress packet
            const auto f = Framed(Info(body, std::min<size_t>(n, 32), spoil));
            port.listener->OnReceiveData(f.data(), f.size());
            break;
        }
        case 2: // raw bytes: streamed-read data, or anything at all
            port.listener->OnReceiveData(body, n);
            break;
        case 3: // time passes: ticks of the 10 ms timer, every 17th with the 170 ms one
            for (size_t t = 0; t < (n % 64) + 1; ++t) {
                Timer1Timer(st);
                if (t % 17 == 16 || (type & 1)) Timer2Timer(st);
            }
            break;
        }
    }
    return 0;
}
