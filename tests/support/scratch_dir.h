#pragma once
// A test that works in a fresh directory of its own, removed with everything in it
// afterwards, so that tests running side by side never see each other's files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tqv::test {

class ScratchDirTest : public ::testing::Test {
protected:
    // The directory is named after prefix, with a unique ending.
    explicit ScratchDirTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix_ + "_XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Tests that take the permissions away from a file or the directory get them back
    // here, or nothing could be removed.
    void TearDown() override {
        if (dir_.empty()) return;
        GiveBackPermissions(dir_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes bytes to the file name in the directory and returns its path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    std::filesystem::path dir_;

private:
    // Never through a link: its target is not the test's to change.
    static void GiveBackPermissions(const std::filesystem::path& p) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::file_status s = fs::symlink_status(p, ec);
        if (ec || fs::is_symlink(s)) return;
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
        if (!fs::is_directory(s)) return;
        for (const fs::directory_entry& e : fs::directory_iterator(p, ec))
            GiveBackPermissions(e.path());
    }

    std::string prefix_;
};

} // namespace tqv::test
