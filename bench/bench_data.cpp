// Image-buffer figures, each a ratio against a reference measured in the same run:
// Intel HEX load against objcopy, the check routines against a plain byte sum, the
// binary save against cp and sync, the hex grid over 128 MiB against 1 MiB, and the image buffer's
// creation and erase against a plain array filled with 0xFF.
#include "bench/bench_util.h"
#include "data/checksum.h"
#include "data/data_files.h"
#include "data/data_reports.h"
#include "data/hex_grid.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace tqv;
namespace fs = std::filesystem;

using bench::Run;
using bench::Seconds;

namespace {

// The memory-bandwidth reference: the plainest byte sum there is.
__attribute__((noinline)) uint32_t PlainByteSum(const uint8_t* p, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

volatile uint32_t sink;

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("tqv_bench_data_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string bin = (dir / "image.bin").string();
    const std::string hex = (dir / "image.hex").string();
    constexpr size_t Mi = 1 << 20;

    static DataBuffer buffer;
    std::mt19937_64 gen(42);
    {
        std::vector<uint64_t> words(64 * Mi / 8);
        for (auto& w : words)
            w = gen();
        std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), 64 * Mi);
    }
    Run("objcopy -I binary -O ihex " + bin + " " + hex);

    const double objcopy =
        Seconds([&] { Run("objcopy -I ihex -O binary " + hex + " " + (dir / "back.bin").string()); });
    LoadState load;
    const double ours = Seconds([&] {
        buffer.Erase();
        load = LoadState{};
        ReadIntelHex(hex, buffer, load);
    });
    std::printf(
        "Intel HEX load, 64 MiB image (%.0f MB file): %.3f s, objcopy %.3f s: %.1f x faster (target >= 5)\n",
        static_cast<double>(fs::file_size(hex)) / 1e6, ours, objcopy, objcopy / ours);
    fs::remove(hex);

    // Checksums over 128 MiB of random bytes.
    const uint32_t n = 128 * Mi;
    for (uint32_t i = 0; i < n; i += 8) {
        const uint64_t w = gen();
        std::memcpy(buffer.data() + i, &w, 8);
    }
    const double plain = Seconds([&] { sink = PlainByteSum(buffer.data(), n); }, 5);
    const double crc = Seconds([&] { sink = PacketCrc(buffer.data(), 0, n - 1); }, 5);
    const double acc = Seconds([&] { sink = AccSum32(buffer.data(), 0, n - 1); }, 5);
    std::printf("byte sum reference over 128 MiB: %.3f s (%.2f GB/s)\n", plain, n / plain / 1e9);
    std::printf("PacketCrc over 128 MiB: %.3f s: %.2f of the byte sum's speed (target >= 0.5)\n", crc,
                plain / crc);
    std::printf("AccSum32 over 128 MiB: %.3f s: %.2f of the byte sum's speed (target >= 0.9)\n", acc,
                plain / acc);

    // Save 128 MiB against cp of a file of that size: the save puts its bytes on the disk
    // before it returns, so the copy is synced too, or the figures would compare a
    // durable write with one into the page cache.
    const std::string saved = (dir / "saved.bin").string();
    const std::string copy = (dir / "copy.bin").string();
    const double save = Seconds([&] { WriteBinaryFile(buffer.data(), saved, n - 1); });
    const double cp = Seconds([&] { Run("cp " + saved + " " + copy + " && sync " + copy); });
    std::printf("save 128 MiB: %.3f s, cp and sync %.3f s: %.2f x the time of cp and sync (target <= 2)\n",
                save, cp, save / cp);

    // The grid over 128 MiB and over 1 MiB: fill, then the cells of a screen at the top
    // and at the bottom.
    HexGridState grid;
    auto screen = [&](uint32_t bytes) {
        return Seconds(
            [&] {
                for (int k = 0; k < 100; ++k) {
                    grid.Fill(0, bytes);
                    for (uint64_t r : {uint64_t{0}, grid.rows - 40})
                        for (uint64_t i = r; i < r + 40; ++i)
                            for (int c = 0; c < HexGridColumns; ++c)
                                sink = static_cast<uint32_t>(HexGridCellText(buffer, grid, i, c).size());
                }
            },
            5);
    };
    const double small = screen(Mi);
    const double large = screen(128 * Mi);
    std::printf("hex grid, fill and two screens: 1 MiB %.3f ms, 128 MiB %.3f ms: ratio %.2f (target ~1); "
                "grid state %zu bytes for either\n",
                small * 10, large * 10, large / small, sizeof(HexGridState));

    // Creating and erasing the image buffer against the plain array it replaces; and
    // what its copy-on-write pages cost a load that writes 64 MiB after an erase.
    auto make = [](DataBuffer::Backing backing) {
        return Seconds(
            [&] {
                DataBuffer fresh(backing);
                sink = fresh[DataBufferSize - 1];
            },
            5);
    };
    const double makePlain = make(DataBuffer::Backing::Plain);
    const double makeMapped = make(DataBuffer::Backing::Mapped);
    std::printf("image buffer creation: %.3f ms, plain array %.3f ms: %.0f x faster (%s)\n", makeMapped * 1e3,
                makePlain * 1e3, makePlain / makeMapped, buffer.Mapped() ? "mapped" : "not mapped here");
    DataBuffer plainBuffer(DataBuffer::Backing::Plain);
    auto eraseThenWrite = [](DataBuffer& b, size_t bytes) {
        return Seconds(
            [&] {
                b.Erase();
                std::memset(b.data(), 0x5A, bytes);
            },
            5);
    };
    const double erasePlain = Seconds([&] { plainBuffer.Erase(); }, 5);
    const double eraseMapped = Seconds(
        [&] {
            buffer[0x100000] = 0;
            buffer.Erase();
        },
        5);
    std::printf("Erase: %.3f ms, plain array %.3f ms: %.0f x faster\n", eraseMapped * 1e3, erasePlain * 1e3,
                erasePlain / eraseMapped);
    const double writePlain = eraseThenWrite(plainBuffer, 64 * Mi);
    const double writeMapped = eraseThenWrite(buffer, 64 * Mi);
    std::printf("Erase, then write 64 MiB: %.3f ms, plain array %.3f ms: %.2f x the time\n",
                writeMapped * 1e3, writePlain * 1e3, writeMapped / writePlain);

    fs::remove_all(dir);
    return 0;
}
