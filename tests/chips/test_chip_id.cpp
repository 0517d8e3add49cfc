// What the chip's ID bytes say: the maker table against the whole catalogue, the rows
// that match, and the verdict before a burn.
#include "chips/chip_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tqv {
namespace {

const ChipRow& Row(const char* caption) {
    for (const ChipRow& row : ChipCatalogue())
        if (std::strcmp(row.Caption, caption) == 0) return row;
    ADD_FAILURE() << "no row " << caption;
    return ChipCatalogue().front();
}

TEST(ChipId, EveryMakerCodeOfTheCatalogueHasAName) {
    for (const ChipRow& row : ChipCatalogue()) {
        if (row.Id) {
            EXPECT_NE(JedecMaker(row.Id->First), nullptr) << row.Caption;
        }
    }
    EXPECT_STREQ(JedecMaker(0xEF), "Winbond");
    EXPECT_STREQ(JedecMaker(0xC8), "GigaDevice");
    EXPECT_EQ(JedecMaker(0x00), nullptr);
    EXPECT_EQ(JedecMaker(0xFF), nullptr);
}

TEST(ChipId, VerdictForEachKindOfRowAndRead) {
    struct Case {
        const char* chip;
        IdBytes read;
        IdVerdict verdict;
    };
    const Case cases[] = {
        {"GD25Q10xx", {0xC8, 0x40}, IdVerdict::Match},
        {"GD25Q10xx", {0xC8, 0x60}, IdVerdict::Mismatch}, // the same maker, another part
        {"GD25Q10xx", {0xEF, 0x40}, IdVerdict::Mismatch},
        {"GD25Q10xx", {0x00, 0x00}, IdVerdict::NoChip},
        {"GD25Q10xx", {0xFF, 0xFF}, IdVerdict::NoChip},
        {"GD25Q10xx", {0x00, 0xFF}, IdVerdict::Mismatch}, // half a contact is still a reading
        {"W25x05xx", {0xEF, 0x40}, IdVerdict::Unchecked}, // the row carries no ID bytes
        {"W25x05xx", {0x00, 0x00}, IdVerdict::NoChip},
        {"M25P80x", {0x20, 0x20}, IdVerdict::Unchecked}, // the filler 0x10 0x10
        {"1M Bits(1MBit)", {0xC2, 0x20}, IdVerdict::Unchecked},
        {"SST25VF040x", {0xBF, 0x25}, IdVerdict::Match},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeChipId(Row(c.chip), c.read), c.verdict)
            << c.chip << " " << int(c.read.First) << "," << int(c.read.Second);
}

TEST(ChipId, TheLineNamesMakerAndChipsOrTheEmptySocket) {
    EXPECT_EQ(ChipIdLine({0x85, 0x12}, Edition::English),
              "Chip ID: maker 0x85 (Puya), device 0x12; catalogue chips with this ID: P25D20H.");
    EXPECT_EQ(ChipIdLine({0x00, 0x00}, Edition::English),
              "No chip, or a bad contact: the ID reads 0x00,0x00.");
    EXPECT_EQ(ChipIdLine({0xFF, 0xFF}, Edition::Chinese), "没有芯片或接触不良：ID读数为0xFF,0xFF。");
    // No row of any maker carries the filler as its own.
    EXPECT_EQ(ChipIdLine({0x10, 0x10}, Edition::English),
              "Chip ID: maker 0x10 (NEC), device 0x10; catalogue chips with this ID: none.");
    EXPECT_EQ(ChipIdLine({0x9A, 0x01}, Edition::English),
              "Chip ID: maker 0x9A (maker not in the JEDEC table), device 0x01; catalogue chips with this "
              "ID: none.");
    const std::string sst = ChipIdLine({0xBF, 0x26}, Edition::English);
    EXPECT_NE(sst.find("SST26VF016x, SST26VF032x, SST26VF064x."), std::string::npos) << sst;
}

} // namespace
} // namespace tqv
