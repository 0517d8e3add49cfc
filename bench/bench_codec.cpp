// Frame encoding and decoding of 4 KiB packets, each against a memcpy of the same bytes
// between the same buffers, measured in the same run. Decoding should stay within 4x of
// memcpy.
#include "link/codec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile uint8_t sink;

constexpr size_t PacketBytes = 4096 + 10;
constexpr int Packets = 64; // distinct packets, so the branch predictor cannot learn one
constexpr int Iterations = 4000;
constexpr int Rounds = 25;

// Every buffer starts on a 64-byte boundary: where the heap happens to put a buffer
// moves memcpy by a fifth, and the reference must not depend on that.
struct Buffer {
    explicit Buffer(size_t n)
        : bytes(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))), size(n) {}
    uint8_t* data() const { return bytes.get(); }
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes;
    size_t size;
};

template <class Fn> double Time(Fn&& fn) {
    const auto start = Clock::now();
    for (int i = 0; i < Iterations; ++i)
        fn(i);
    return std::chrono::duration<double>(Clock::now() - start).count() / Iterations;
}

struct Figures {
    double copyIn = 1e9, encode = 1e9, copyOut = 1e9, decode = 1e9;
};

// The four are timed in turn in every round and the best round of each is kept, so a
// busy machine slows the references as much as the codec.
Figures Run(const std::vector<std::vector<uint8_t>>& content) {
    std::vector<Buffer> packets, frames, inputs;
    for (int i = 0; i < Packets; ++i) {
        packets.emplace_back(PacketBytes);
        std::memcpy(packets[i].data(), content[i].data(), PacketBytes);
        frames.emplace_back(2 * PacketBytes + 7);
        frames[i].size = tqv::EncodeFrame(packets[i].data(), PacketBytes, frames[i].data(), frames[i].size);
        inputs.emplace_back(frames[i].size);
        std::memcpy(inputs[i].data(), frames[i].data(), frames[i].size);
    }
    const Buffer out(2 * PacketBytes + 7);
    const Buffer decoded(8192);
    Figures f;
    size_t bad = 0;
    for (int round = 0; round < Rounds; ++round) {
        // The encoder's reference: the packet copied into the frame buffer.
        f.copyIn = std::min(f.copyIn, Time([&](int i) {
                                std::memcpy(out.data(), packets[i % Packets].data(), PacketBytes);
                                sink = out.data()[static_cast<size_t>(i) % PacketBytes];
                            }));
        f.encode = std::min(f.encode, Time([&](int i) {
                                const size_t n = tqv::EncodeFrame(packets[i % Packets].data(), PacketBytes,
                                                                  out.data(), out.size);
                                sink = out.data()[n - 1];
                            }));
        // The decoder's reference: as many bytes from behind the frame's start delimiter
        // into the packet buffer.
        f.copyOut = std::min(f.copyOut, Time([&](int i) {
                                 std::memcpy(decoded.data(), inputs[i % Packets].data() + 1, PacketBytes);
                                 sink = decoded.data()[static_cast<size_t>(i) % PacketBytes];
                             }));
        f.decode = std::min(f.decode, Time([&](int i) {
                                const Buffer& in = inputs[i % Packets];
                                size_t len = in.size;
                                size_t n = 0;
                                bad += tqv::DecodeFrame(in.data(), len, decoded.data(), decoded.size, n) !=
                                       tqv::DecodeOk;
                                // The decoder consumed the frame: what it moved to the front
                                // was the trailer, so only those bytes need restoring.
                                std::memcpy(in.data(), frames[i % Packets].data(), 6);
                                sink = decoded.data()[n - 1];
                            }));
    }
    if (bad != 0) std::printf("decode failed %zu times\n", bad);
    return f;
}

void Print(const char* what, const Figures& f) {
    auto mbps = [](double seconds) { return PacketBytes / seconds / 1e6; };
    std::printf("%s\n", what);
    std::printf("  memcpy in      %9.0f MB/s\n", mbps(f.copyIn));
    std::printf("  EncodeFrame    %9.0f MB/s   %.2fx the time of memcpy in\n", mbps(f.encode),
                f.encode / f.copyIn);
    std::printf("  memcpy out     %9.0f MB/s\n", mbps(f.copyOut));
    std::printf("  DecodeFrame    %9.0f MB/s   %.2fx the time of memcpy out (target: within 4x)\n",
                mbps(f.decode), f.decode / f.copyOut);
    // memcpy out reads from one byte into a 64-byte line, as the decoder does; against
    // the aligned copy the decoder looks worse, and that figure is shown too.
    std::printf("                                  %.2fx the time of memcpy in\n", f.decode / f.copyIn);
}

} // namespace

int main() {
    std::mt19937 rng(42);
    std::vector<std::vector<uint8_t>> random(Packets, std::vector<uint8_t>(PacketBytes));
    for (auto& p : random)
        for (auto& b : p)
            b = static_cast<uint8_t>(rng());
    // An image as flash holds it: erased runs and code, a special byte every KiB or so.
    std::vector<std::vector<uint8_t>> image(Packets, std::vector<uint8_t>(PacketBytes, 0xFF));
    for (auto& p : image)
        for (size_t i = 0; i < PacketBytes / 2; ++i) {
            uint8_t b = static_cast<uint8_t>(rng());
            if ((b == 0xC0 || b == 0xDB) && rng() % 4 != 0) b = 0x00;
            p[i] = b;
        }
    std::printf("4 KiB packets (%zu bytes), best of %d rounds of %d\n", PacketBytes, Rounds, Iterations);
    Print("random bytes (a byte to escape every 128 bytes)", Run(random));
    Print("image-like bytes (half erased, a byte to escape every 512 bytes)", Run(image));
    return 0;
}
