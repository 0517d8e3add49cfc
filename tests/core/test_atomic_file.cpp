#include "core/atomic_file.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What the disk held under the target's name at each sync the writer asked for.
struct SyncEvent {
    bool directory = false;
    long long size = 0;     // of the synced file
    std::string targetText; // the target's contents at that moment
};

struct SyncRecorder {
    std::string target;
    std::vector<SyncEvent> events;
};
thread_local SyncRecorder* recorder = nullptr;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// Every fsync of this test program passes through here, so the test sees which
// descriptors the writer syncs and in what order against the rename.
extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    if (recorder) {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            recorder->events.push_back(
                {S_ISDIR(st.st_mode), static_cast<long long>(st.st_size), Contents(recorder->target)});
    }
    return real(fd);
}

namespace tqv {
namespace {

TEST(ReplaceFileAtomically, SyncsTheDataBeforeTheRenameAndTheDirectoryAfterIt) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tqv_atomic_" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "image.bin").string();
    std::ofstream(target, std::ios::binary) << "old contents";

    const std::string fresh(100000, 'N');
    SyncRecorder rec{target, {}};
    recorder = &rec;
    ReplaceFileAtomically(target, fresh.data(), fresh.size());
    recorder = nullptr;

    ASSERT_EQ(rec.events.size(), 2u) << "one sync of the file and one of its directory";
    EXPECT_FALSE(rec.events[0].directory);
    EXPECT_EQ(rec.events[0].size, static_cast<long long>(fresh.size())) << "the file is synced complete";
    EXPECT_EQ(rec.events[0].targetText, "old contents")
        << "the file is synced before it replaces the old one";
    EXPECT_TRUE(rec.events[1].directory);
    EXPECT_EQ(rec.events[1].targetText, fresh) << "the directory is synced after the rename";
    EXPECT_EQ(Contents(target), fresh);

    // A new file in the current directory: the relative name's directory is synced.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    SyncRecorder rec2{"new.bin", {}};
    recorder = &rec2;
    ReplaceFileAtomically("new.bin", fresh.data(), 10);
    recorder = nullptr;
    std::filesystem::current_path(here);
    ASSERT_EQ(rec2.events.size(), 2u);
    EXPECT_EQ(rec2.events[0].targetText, "") << "no file under the name before the rename";
    EXPECT_TRUE(rec2.events[1].directory);
    EXPECT_EQ(rec2.events[1].targetText, fresh.substr(0, 10));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tqv
