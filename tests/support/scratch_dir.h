#pragma once
// A test that works in a fresh directory of its own under /tmp, removed with everything
// in it afterwards, so that tests running side by side never see each other's files.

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
        std::string pattern = "/tmp/" + prefix_ + "_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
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
    std::string prefix_;
};

} // namespace tqv::test
