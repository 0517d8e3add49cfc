// Host-side cost of the link: how much faster than the line delivers them the receive
// path takes a streamed chip read and a run of 4 KiB read-block answers. The line
// carries 2,000,000 baud with 11 bits per byte (start, 8 data, 2 stop): 181,818 bytes/s.

#include "app/station.h"
#include "bench/bench_util.h"
#include "data/checksum.h"
#include "link/codec.h"
#include "link/receive.h"
#include "tests/support/quiet_seams.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace tqv;

constexpr double LineRate = 2000000.0 / 11.0;
constexpr size_t Chunk = 2048;

// What the response handling does with a read block: decode, check, store the data.
struct StoreBlocks : ResponseDispatcher {
    DataBuffer& buffer;
    uint32_t position = 0;
    uint64_t good = 0;
    explicit StoreBlocks(DataBuffer& b) : buffer(b) {}
    void DispatchResponse(ProgrammerChannel& ch, const uint8_t* frame, size_t length) override {
        uint8_t copy[FrameBufferSize];
        std::copy(frame, frame + length, copy);
        size_t in = length, decoded = 0;
        if (DecodeFrame(copy, in, ch.PacketBuffer.data(), ch.PacketBuffer.size(), decoded) != DecodeOk)
            return;
        if (CheckPacket(ch.PacketBuffer.data(), decoded) != 0 || decoded != 4106) return;
        std::copy_n(ch.PacketBuffer.data() + 8, 4096, buffer.data() + size_t{position % 0x8000} * 1024);
        position += 4;
        ++good;
    }
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main() {
    quiet::QuietWorld quiet;
    quiet::InertPort port1, port2;
    Seams seams{quiet, quiet, quiet, quiet, quiet, port1, port2, quiet};
    Station st(Edition::English, seams);
    st.InitRunState();

    std::mt19937 gen(1);
    std::vector<uint8_t> stream(16u << 20);
    for (auto& b : stream)
        b = static_cast<uint8_t>(gen());

    // 1. A streamed read of 16 MiB, raw, in 2048-byte chunks.
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        // The read's own job, as the command hands it to the channel.
        st.chip.SizeKiB = st.channel1.Setup.Chip.SizeKiB = 16384;
        st.channel1.Setup.ReadSize = static_cast<uint32_t>(stream.size());
        st.link.RawReadActive = true;
        st.link.RawReadCount = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < stream.size(); at += Chunk)
            port1.listener->OnReceiveData(stream.data() + at, Chunk);
        best = std::min(best, Seconds(t0, std::chrono::steady_clock::now()));
        if (st.link.RawReadActive || !std::equal(stream.begin(), stream.end(), st.buffer.data())) {
            std::fprintf(stderr, "streamed read went wrong\n");
            return 1;
        }
    }
    const double rawRate = stream.size() / best;

    // 2. 4 KiB read-block answers, framed, back to back, in 2048-byte chunks.
    StoreBlocks store(st.buffer);
    st.linkCtx.responses = &store;
    st.channel1.Connected = true;
    std::vector<uint8_t> wire;
    const size_t blocks = 1024;
    for (size_t k = 0; k < blocks; ++k) {
        std::vector<uint8_t> p(4106);
        p[0] = 0x9B;
        p[6] = 0x00;
        p[7] = 0x10;
        for (size_t i = 8; i < 4104; ++i)
            p[i] = stream[(k * 4096 + i) % stream.size()];
        const uint16_t crc = PacketCrc(p.data(), 0, 4103);
        p[4104] = static_cast<uint8_t>(crc);
        p[4105] = static_cast<uint8_t>(crc >> 8);
        std::vector<uint8_t> f(2 * p.size() + 7);
        f.resize(EncodeFrame(p.data(), p.size(), f.data(), f.size()) - 5); // the programmer sends no trailer
        wire.insert(wire.end(), f.begin(), f.end());
    }
    best = 1e30;
    for (int round = 0; round < 5; ++round) {
        store.good = 0;
        st.channel1.RxCount = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < wire.size(); at += Chunk)
            port1.listener->OnReceiveData(wire.data() + at, std::min(Chunk, wire.size() - at));
        best = std::min(best, Seconds(t0, std::chrono::steady_clock::now()));
        // The listener's callback counts them, out of cppcheck's sight.
        // cppcheck-suppress knownConditionTrueFalse
        if (store.good != blocks) {
            std::fprintf(stderr, "read blocks went wrong: %llu of %zu\n",
                         static_cast<unsigned long long>(store.good), blocks);
            return 1;
        }
    }
    const double blockRate = wire.size() / best;

    std::printf("line rate (2,000,000 baud, 11 bits a byte): %.0f bytes/s\n", LineRate);
    std::printf("streamed read, 16 MiB in 2048-byte chunks: %.0f MB/s = %.0f x line rate (target >= 100 x)\n",
                rawRate / 1e6, rawRate / LineRate);
    std::printf(
        "4 KiB read-block answers, %zu frames (%zu bytes): %.0f MB/s = %.0f x line rate (target >= 100 x)\n",
        blocks, wire.size(), blockRate / 1e6, blockRate / LineRate);
    const bool raw = tqv::bench::Goal("receive-streamed-read-x-line", rawRate / LineRate, ">=", 100);
    const bool block = tqv::bench::Goal("receive-read-blocks-x-line", blockRate / LineRate, ">=", 100);
    return raw && block ? 0 : 1;
}
