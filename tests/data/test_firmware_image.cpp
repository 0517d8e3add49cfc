// The firmware image loader on images written by make-firmware and on damaged ones.

#include "core/errors.h"
#include "data/firmware_image.h"
#include "sim/firmware_maker.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace tqv {
namespace {

using Bytes = std::vector<uint8_t>;
namespace ff = firmware_file;

class FirmwareFile : public test::ScratchDirTest {
protected:
    FirmwareFile() : ScratchDirTest("tqv_firmware") {}
    // What the operator's "tolvanqv-sim make-firmware" writes.
    Bytes Made(const std::vector<std::string>& args) {
        const fs::path out = dir_ / "TLxQVZeza.TFR";
        std::vector<std::string> all = args;
        all.push_back(out.string());
        EXPECT_EQ(sim::MakeFirmwareCommand(all), "");
        std::ifstream f(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    std::string Write(const Bytes& bytes, const char* name = "image.tfr") { return WriteFile(name, bytes); }
    std::unique_ptr<FirmwareState> fw_ = std::make_unique<FirmwareState>();
};

TEST_F(FirmwareFile, LoadsAnImageMadeByMakeFirmware) {
    const struct {
        std::vector<std::string> args;
        uint16_t end;
    } cases[] = {
        {{"--version", "V3.20"}, 0x6000},
        {{"--version", "V4.01 beta", "--end-address", "0x2500"}, 0x2500},
        {{"--end-address", "0x9400", "--version", "V3.21"}, 0x9400}, // the largest that fits a file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Bytes file = Made(c.args);
        ASSERT_FALSE(file.empty());
        EXPECT_LE(file.size(), ff::LargestFile);
        ASSERT_TRUE(LoadFirmwareImage(Write(file), *fw_));
        const std::string version = c.args[0] == "--version" ? c.args[1] : c.args[3];
        EXPECT_EQ(fw_->VersionText(), version);
        EXPECT_EQ(fw_->FirmwareStartAddress, 0x2000);
        EXPECT_EQ(fw_->FirmwareEndAddress, c.end);
        const Bytes firmware = sim::SimFirmware(version, c.end);
        EXPECT_EQ(fw_->FirmwareDataLength, firmware.size());
        // The descrambled data are exactly the firmware the image was made of.
        ASSERT_TRUE(std::equal(firmware.begin(), firmware.end(), fw_->FirmwareImage.begin()));
        EXPECT_TRUE(std::all_of(fw_->FirmwareVersionText.begin() + 22, fw_->FirmwareVersionText.end(),
                                [](char ch) { return ch == 0; }));
    }
}

TEST_F(FirmwareFile, DamagedImagesAreNotValid) {
    const Bytes good = sim::MakeFirmwareImage("V3.20");
    const size_t sumAt = good.size() - 4;
    struct Case {
        const char* what;
        Bytes file;
        bool valid;
        const char* version; // what the version text holds afterwards
    };
    auto flip = [&](size_t at, uint8_t mask = 0x01) {
        Bytes b = good;
        b[at] ^= mask;
        return b;
    };
    auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + static_cast<long>(length)); };
    Bytes longer = good;
    longer.resize(ff::LargestFile + 1, 0);
    Bytes padded = good;
    padded.resize(ff::LargestFile, 0xEE);
    const Case cases[] = {
        {"as made", good, true, "V3.20"},
        {"the unsummed bytes 8 and 9 changed", flip(9, 0xFF), true, "V3.20"},
        {"followed by bytes up to 65,536", padded, true, "V3.20"},
        {"magic byte 0 unmasked", flip(0, FirmwareMagicMask), false, ""},
        {"magic byte 7 wrong", flip(7), false, ""},
        {"sum wrong", flip(sumAt + 3), false, "V3.20"},
        {"a version byte changed", flip(ff::Version + 4), false, "V3.21"},
        {"a description byte changed", flip(ff::Description), false, "V3.20"},
        {"a key byte changed", flip(ff::Keys + 100), false, "V3.20"},
        {"a data byte changed", flip(ff::Data + 1000), false, "V3.20"},
        {"a trailer byte changed", flip(sumAt - 1), false, "V3.20"},
        {"the data length raised by one", flip(ff::DataLength), false, "V3.20"},
        {"shorter than the lengths it declares", cut(good.size() - 1), false, "V3.20"},
        {"cut inside the keys", cut(ff::Keys + 10), false, "V3.20"},
        {"only the magic", cut(8), false, ""},
        {"empty", Bytes{}, false, ""},
        {"longer than 65,536 bytes", longer, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *fw_ = FirmwareState{};
        EXPECT_EQ(LoadFirmwareImage(Write(c.file), *fw_), c.valid);
        EXPECT_EQ(fw_->FirmwareValid, c.valid);
        EXPECT_EQ(fw_->VersionText(), c.version);
    }
}

TEST_F(FirmwareFile, HeaderValuesMustCoverTheBlocksSent) {
    const struct {
        uint16_t end;
        size_t dataLength;
        bool valid;
    } cases[] = {
        {0x6000, 16 * 2048, true},  {0x6000, 16 * 2048 - 16, false}, // the last block would carry the trailer
        {0x5C01, 16 * 2048, true},  // sixteen blocks, the last one partly used
        {0x6001, 16 * 2048, false}, // a seventeenth block
        {0x2000, 2048, false},      // no block to send at all
        {0x1000, 2048, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.end << " " << c.dataLength);
        const Bytes firmware(c.dataLength, 0x5A);
        const Bytes file =
            sim::BuildFirmwareImage({.version = "V1", .endAddress = c.end, .firmware = firmware});
        EXPECT_EQ(CheckFirmwareImage(file.data(), file.size(), *fw_), c.valid);
    }
}

TEST_F(FirmwareFile, ALengthOf20DescramblesTwoChunks) {
    Bytes firmware(20);
    for (size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<uint8_t>(0xA0 + i);
    const Bytes file = sim::BuildFirmwareImage({.version = "V1", .endAddress = 0x2400, .firmware = firmware});
    ASSERT_EQ(file.size(), ff::Overhead + 32);
    // The sum checks; the data are too short for a block, so the image is not for use.
    EXPECT_FALSE(CheckFirmwareImage(file.data(), file.size(), *fw_));
    EXPECT_EQ(fw_->FirmwareDataLength, 20);
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), fw_->FirmwareImage.begin()));
    for (size_t i = 20; i < 32; ++i)
        EXPECT_EQ(fw_->FirmwareImage[i], 0) << i; // the padding, descrambled too
    for (size_t i = 32; i < 40; ++i)
        EXPECT_EQ(fw_->FirmwareImage[i], file[i]) << i; // the file's own bytes from here
}

TEST_F(FirmwareFile, AFileThatCannotBeOpenedThrows) {
    EXPECT_THROW(LoadFirmwareImage((dir_ / "missing.TFR").string(), *fw_), FileError);
    EXPECT_THROW(LoadFirmwareImage(dir_.string(), *fw_), FileError); // a directory reads nothing
}

TEST_F(FirmwareFile, MakeFirmwareRefusesWhatItCannotWrite) {
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"out"}, "--version"},
        {{"--version", "V1"}, "output file"},
        {{"--version", "V1234567890123456789012", "out"}, "1 to 21"},
        {{"--version", "V1", "--end-address", "0x2000", "out"}, "above 0x2000"},
        {{"--version", "V1", "--end-address", "0x9401", "out"}, "more firmware"},
        {{"--version", "V1", "--bogus", "out"}, "unknown option"},
        {{"--version", "V1", (dir_ / "no" / "such" / "dir").string()}, "cannot write"},
    };
    for (const auto& c : cases) {
        const std::string error = sim::MakeFirmwareCommand(c.args);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

} // namespace
} // namespace tqv
