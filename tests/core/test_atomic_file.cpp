#include "core/atomic_file.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A name that is a symbolic link is the file it leads to: the new contents go there and
// every link keeps pointing at them.
TEST(ReplaceFileAtomically, WritesThroughSymbolicLinksToTheirTarget) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("tqv_atomic_links_" + std::to_string(static_cast<long>(::getpid())));
    struct Case {
        const char* name;
        // Makes the links under root and returns the name written and the final target.
        std::function<std::pair<fs::path, fs::path>(const fs::path&)> make;
        bool targetExists;
    } cases[] = {
        {"absolute link",
         [](const fs::path& r) {
             fs::create_symlink(r / "data" / "real.bin", r / "links" / "job.bin");
             return std::pair{r / "links" / "job.bin", r / "data" / "real.bin"};
         },
         true},
        {"relative link into another directory",
         [](const fs::path& r) {
             fs::create_symlink("../data/real.bin", r / "links" / "job.bin");
             return std::pair{r / "links" / "job.bin", r / "data" / "real.bin"};
         },
         true},
        {"chain of links, the second relative to its own directory",
         [](const fs::path& r) {
             fs::create_symlink("real.bin", r / "data" / "middle.bin");
             fs::create_symlink(r / "data" / "middle.bin", r / "links" / "job.bin");
             return std::pair{r / "links" / "job.bin", r / "data" / "real.bin"};
         },
         true},
        {"dangling link creates its target",
         [](const fs::path& r) {
             fs::create_symlink("../data/new.bin", r / "links" / "job.bin");
             return std::pair{r / "links" / "job.bin", r / "data" / "new.bin"};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::create_directories(root / "links");
        std::ofstream(root / "data" / "real.bin", std::ios::binary) << "old contents";
        fs::permissions(root / "data" / "real.bin", fs::perms::owner_read | fs::perms::owner_write);
        const auto [name, target] = c.make(root);

        const std::string fresh = "new contents";
        ReplaceFileAtomically(name.string(), fresh.data(), fresh.size());

        EXPECT_TRUE(fs::is_symlink(name)) << "the link is not replaced by a file";
        EXPECT_EQ(Contents(name.string()), fresh);
        EXPECT_EQ(Contents(target.string()), fresh);
        EXPECT_FALSE(fs::is_symlink(target));
        if (c.targetExists) {
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << "the target keeps its access rights";
        }
        // No temporary file is left in either directory.
        for (const char* sub : {"data", "links"})
            for (const auto& e : fs::directory_iterator(root / sub))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }

    // A loop of links is refused with the system's reason, and nothing is written.
    fs::remove_all(root);
    fs::create_directories(root);
    fs::create_symlink(root / "b", root / "a");
    fs::create_symlink(root / "a", root / "b");
    const std::string loop = (root / "a").string();
    try {
        ReplaceFileAtomically(loop, "x", 1);
        ADD_FAILURE() << "a loop of links was written";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(loop), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_symlink(root / "a"));
    EXPECT_TRUE(fs::is_symlink(root / "b"));
    fs::remove_all(root);
}

} // namespace
} // namespace tqv
