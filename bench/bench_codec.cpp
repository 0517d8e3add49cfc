// Frame encoding and decoding of 4 KiB packets against a memcpy of the same bytes,
// measured in the same run. Decoding should stay within 4x of memcpy.
#include "link/codec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile uint8_t sink;

constexpr size_t PacketBytes = 4096 + 10;
constexpr int Packets = 64; // distinct packets, so the branch predictor cannot learn one
constexpr int Iterations = 4000;
constexpr int Rounds = 25;

template <class Fn> double Time(Fn&& fn) {
    const auto start = Clock::now();
    for (int i = 0; i < Iterations; ++i)
        fn(i);
    return std::chrono::duration<double>(Clock::now() - start).count() / Iterations;
}

struct Figures {
    double copy = 1e9, encode = 1e9, decode = 1e9;
};

// The three are timed in turn in every round and the best round of each is kept, so a
// busy machine slows the reference as much as the codec.
Figures Run(const std::vector<std::vector<uint8_t>>& packets) {
    std::vector<std::vector<uint8_t>> frames(Packets);
    for (int i = 0; i < Packets; ++i) {
        frames[i].resize(2 * PacketBytes + 7);
        frames[i].resize(
            tqv::EncodeFrame(packets[i].data(), PacketBytes, frames[i].data(), frames[i].size()));
    }
    std::vector<uint8_t> out(2 * PacketBytes + 7);
    std::vector<uint8_t> decoded(8192);
    // The decoder consumes its input, but a frame followed by nothing but its trailer
    // leaves the frame's bytes where they were: only the length needs resetting.
    std::vector<std::vector<uint8_t>> inputs = frames;
    Figures f;
    size_t bad = 0;
    for (int round = 0; round < Rounds; ++round) {
        f.copy = std::min(f.copy, Time([&](int i) {
                              std::memcpy(out.data(), packets[i % Packets].data(), PacketBytes);
                              sink = out[static_cast<size_t>(i) % PacketBytes];
                          }));
        f.encode = std::min(f.encode, Time([&](int i) {
                                const size_t n = tqv::EncodeFrame(packets[i % Packets].data(), PacketBytes,
                                                                  out.data(), out.size());
                                sink = out[n - 1];
                            }));
        f.decode = std::min(
            f.decode, Time([&](int i) {
                auto& in = inputs[i % Packets];
                size_t len = in.size();
                size_t n = 0;
                bad += tqv::DecodeFrame(in.data(), len, decoded.data(), decoded.size(), n) != tqv::DecodeOk;
                std::memcpy(in.data(), frames[i % Packets].data(), 6); // the trailer moved to the front
                sink = decoded[n - 1];
            }));
    }
    if (bad != 0) std::printf("decode failed %zu times\n", bad);
    return f;
}

void Print(const char* what, const Figures& f) {
    auto mbps = [](double seconds) { return PacketBytes / seconds / 1e6; };
    std::printf("%s\n", what);
    std::printf("  memcpy        %9.0f MB/s\n", mbps(f.copy));
    std::printf("  EncodeFrame   %9.0f MB/s   %.2fx the time of memcpy\n", mbps(f.encode), f.encode / f.copy);
    std::printf("  DecodeFrame   %9.0f MB/s   %.2fx the time of memcpy (target: within 4x)\n", mbps(f.decode),
                f.decode / f.copy);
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
