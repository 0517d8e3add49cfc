// Project save and load of a 128 MiB working range in the same run: the save against cp
// of the saved file followed by a sync of the copy, the load against a plain cp
// (target: within 2 x of each).
#include "app/project.h"
#include "app/station.h"
#include "bench/bench_util.h"
#include "core/atomic_file.h"
#include "tests/support/quiet_seams.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct World {
    quiet::QuietWorld quiet;
    quiet::InertPort port1, port2;
    Seams seams{quiet, quiet, quiet, quiet, quiet, port1, port2, quiet};
    Station station{Edition::English, seams};
};

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("tqv_bench_project_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    constexpr uint32_t n = 128u << 20;

    static World a, b;
    std::mt19937_64 gen(42);
    for (uint32_t i = 0; i < n; i += 8) {
        const uint64_t w = gen();
        std::memcpy(a.station.buffer.data() + i, &w, 8);
    }
    a.station.chip.ChipSize = n;
    a.station.load.RangeStart = 0;
    a.station.load.RangeEnd = n - 1;

    // Each figure is the best of five, and every timed run starts with the page cache
    // written back: otherwise whichever runs later pays for the dirty pages of the runs
    // before it.
    const std::string saved = (dir / "job.BNP").string();
    const std::string copy = (dir / "copy.BNP").string();
    SaveProjectFile(a.station, saved);
    // The floor under the save: the atomic writer replacing the file with bytes ready in
    // memory (on ext4 the rename over an older file starts its write-back).
    std::vector<uint8_t> ready(fs::file_size(saved));
    std::ifstream(saved, std::ios::binary)
        .read(reinterpret_cast<char*>(ready.data()), static_cast<std::streamsize>(ready.size()));
    const std::string replaced = (dir / "replaced.BNP").string();
    ReplaceFileAtomically(replaced, ready.data(), ready.size());
    // A save is on the disk when it returns, so its reference is a copy that is synced
    // as well; a load reads the page cache like a plain cp does.
    double save = 1e30, load = 1e30, cp = 1e30, cpSync = 1e30, replace = 1e30;
    const std::string copyCommand = "cp " + saved + " " + copy;
    const std::string copySyncCommand = copyCommand + " && sync " + copy;
    for (int round = 0; round < 5; ++round) {
        Run("sync");
        cp = std::min(cp, Seconds([&] { Run(copyCommand); }, 1));
        Run("sync");
        cpSync = std::min(cpSync, Seconds([&] { Run(copySyncCommand); }, 1));
        Run("sync");
        save = std::min(save, Seconds([&] { SaveProjectFile(a.station, saved); }, 1));
        Run("sync");
        replace = std::min(replace,
                           Seconds([&] { ReplaceFileAtomically(replaced, ready.data(), ready.size()); }, 1));
        Run("sync");
        load = std::min(load, Seconds([&] { LoadProjectFile(b.station, saved); }, 1));
    }
    if (std::memcmp(a.station.buffer.data(), b.station.buffer.data(), n) != 0) {
        std::fprintf(stderr, "the loaded data differ from the saved\n");
        return 1;
    }
    std::printf("project save, 128 MiB range (%.0f MB file): %.3f s, cp and sync %.3f s: %.2f x the time of "
                "cp and sync (target <= 2)\n",
                static_cast<double>(fs::file_size(saved)) / 1e6, save, cpSync, save / cpSync);
    std::printf("  of which the atomic replace of the ready bytes: %.3f s, %.2f x the time of cp and sync\n",
                replace, replace / cpSync);
    std::printf("project load, 128 MiB range: %.3f s, cp %.3f s: %.2f x the time of cp (target <= 2)\n", load,
                cp, load / cp);
    fs::remove_all(dir);
    return 0;
}
