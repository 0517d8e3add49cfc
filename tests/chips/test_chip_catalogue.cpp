#include "chips/chip_catalogue.h"
#include "chips/chip_settings.h"
#include "core/panel.h"
#include "data/data_buffer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tqv {
namespace {

using enum ChipMenu;

const ChipRow& Row(std::string_view caption) {
    for (const ChipRow& r : ChipCatalogue())
        if (r.Caption == caption) return r;
    throw std::out_of_range(std::string(caption));
}

bool UnderSpiFlash(ChipMenu m) {
    for (; m != Root; m = MenuInfo(m).Parent)
        if (m == SpiFlash) return true;
    return false;
}

// The table's shape, not a copy of it: each menu's rows stand together, in menu order,
// starting where the menu starts, and a few rows are pinned by position and size.
TEST(ChipCatalogue, RowsAreTheCatalogueInMenuOrder) {
    struct Run {
        ChipMenu in;
        size_t first;        // index of the menu's first row
        size_t count;        // rows in the menu
        const char* caption; // its first row
        uint32_t size;
    };
    // clang-format off
    const Run runs[] = {
        {SstMicrochip,      0, 12, "SST25VF020x",    256 * KiB},
        {KH25Uxx,          12,  5, "KH25U0439F",     512 * KiB},
        {Winbond,          17, 10, "W25x05xx",        64 * KiB},
        {GigaDevice,       27, 28, "GD25Q512x",       64 * KiB},
        {Macronix,         55, 22, "MX25L512xxx",     64 * KiB},
        {M25Pxx,           77,  7, "M25P10x",        128 * KiB},
        {MD25xxx,          84,  4, "MD25Q40x",       512 * KiB},
        {Puya,             88,  4, "P25D05H",         64 * KiB},
        {OtherMfg,         92, 10, "TS25L16BP",        2 * MiB},
        {GeneralPN,       102, 11, "1M Bits(1MBit)", 128 * KiB},
        {M45xxx,          113,  3, "M45EP20xx",      256 * KiB},
        {Boya,            116,  2, "BY25D16",          2 * MiB},
        {I2cEeprom,       118, 20, "AT24C01",         16},
        {SpiEeprom,       138, 13, "25xx010",        128},
        {MicrowireEeprom, 151,  9, "93xx46",         128},
        {TempSensor,      160,  4, "ATA30TSE004A",   512},
        {Espressif,       164,  1, "ESP8285",          1 * MiB},
        {Root,            165,  2, "FM24C32D",         4 * KiB},
    };
    // clang-format on
    const std::span<const ChipRow> rows = ChipCatalogue();
    ASSERT_EQ(rows.size(), 167u);
    size_t next = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.caption);
        ASSERT_EQ(run.first, next);
        EXPECT_STREQ(rows[run.first].Caption, run.caption);
        EXPECT_EQ(rows[run.first].ChipSize, run.size);
        for (size_t i = run.first; i < run.first + run.count; ++i)
            EXPECT_EQ(rows[i].In, run.in) << "row " << i << " " << rows[i].Caption;
        next = run.first + run.count;
    }
    EXPECT_EQ(next, rows.size());
    // A few rows whose values other folders rely on.
    EXPECT_STREQ(rows[166].Caption, "AT45DB16E");
    EXPECT_EQ(rows[166].ChipSize, 2162688u); // 528-byte pages
    EXPECT_EQ(rows[166].FamilyCode, PagedFlashFamily);
    EXPECT_EQ(Row("W25x32xx").ChipSize, 4 * MiB);
    EXPECT_EQ(Row("24xx02").ChipSize, 256u);
    EXPECT_EQ(Row("MX25L3233").Quirks, QuirkQuadInStatus1 | QuirkNoSrwd);
    size_t flash = 0, quirky = 0;
    for (const ChipRow& r : rows) {
        flash += UnderSpiFlash(r.In);
        quirky += r.Quirks != 0;
    }
    EXPECT_EQ(flash, 118u);
    EXPECT_EQ(quirky, 1u);
}

// What every row must satisfy, whatever its values: the rules of the two row shapes and
// the few rules the other folders rely on.
TEST(ChipCatalogue, EveryRowKeepsTheRulesOfItsClass) {
    std::set<std::string> captions;
    for (const ChipRow& r : ChipCatalogue()) {
        SCOPED_TRACE(r.Caption);
        EXPECT_TRUE(captions.insert(r.Caption).second) << "caption twice";
        const size_t length = std::string_view(r.Caption).size();
        EXPECT_GT(length, 0u);
        EXPECT_LE(length, 20u); // ChipName holds at most 20 characters
        EXPECT_EQ(std::string_view(r.Caption).find('&'), std::string_view::npos);
        EXPECT_GT(r.ChipSize, 0u);
        EXPECT_LT(r.ChipSize, DataBufferSize); // the whole chip fits the image buffer
        const bool flash = r.FamilyCode < 0xA0;
        if (flash) {
            EXPECT_TRUE(r.Series45Flag.has_value()) << "a flash row writes Series45Flag";
            EXPECT_TRUE(r.EraseTime.has_value());
            EXPECT_FALSE(r.PageSize.has_value());
            EXPECT_FALSE(r.I2cAddrMode.has_value());
            // Parts that need more than 24 address bits, and only those, get 0x10;
            // the SST26VF rows are the other special case.
            const bool sst26 = std::string_view(r.Caption).starts_with("SST26VF");
            EXPECT_EQ(r.OptionByte, r.ChipSize >= 32 * MiB ? 0x10 : sst26 ? 0x03 : 0x00);
        } else {
            EXPECT_FALSE(r.Series45Flag.has_value()) << "an EEPROM row leaves Series45Flag";
            EXPECT_FALSE(r.EraseTime.has_value());
            EXPECT_FALSE(r.Id.has_value());
            EXPECT_TRUE(r.VariantCode.has_value());
            EXPECT_FALSE(r.LowVoltage || r.EspTarget || r.OptionFlag20);
            EXPECT_TRUE(r.FamilyCode == 0xA0 || r.FamilyCode == 0xB0 || r.FamilyCode == 0xC0 ||
                        r.FamilyCode == 0xD0);
            EXPECT_EQ(r.PageSize.has_value(), r.FamilyCode != 0xC0) << "Microwire rows have no page";
            EXPECT_EQ(r.I2cAddrMode.has_value(), r.FamilyCode == 0xA0 || r.FamilyCode == 0xD0);
            const std::string_view c = r.Caption;
            EXPECT_EQ(r.OptionByte, c == "93xx56B" || c == "93xx66B" ? 0x08 : 0x00);
        }
        if (r.FamilyCode == 0xD0) {
            EXPECT_EQ(r.I2cAddrMode, 0);
        }
        if (r.FamilyCode == 0xA0) {
            const std::string_view c = r.Caption;
            const uint8_t mode = c == "AT24C01"          ? 1
                                 : c == "24xx102x"       ? 8
                                 : c == "M24M01x"        ? 24
                                 : r.ChipSize <= 2 * KiB ? 2
                                                         : 4;
            EXPECT_EQ(r.I2cAddrMode, mode);
        }
    }
}

TEST(ChipCatalogue, MenuTreeHasTheCategoriesGroupsAndSeparators) {
    const CatalogueNode root = BuildCatalogueTree();
    auto describe = [](const CatalogueNode& menu) {
        std::vector<std::string> out;
        for (const CatalogueNode& n : menu.children) {
            switch (n.kind) {
            case CatalogueNode::Kind::Menu:
                out.push_back(std::string("[") + MenuInfo(n.menu).Caption + "]");
                break;
            case CatalogueNode::Kind::Row:
                out.push_back(ChipCatalogue()[static_cast<size_t>(n.row)].Caption);
                break;
            case CatalogueNode::Kind::Separator:
                out.push_back("-");
                break;
            }
        }
        return out;
    };
    EXPECT_EQ(describe(root),
              (std::vector<std::string>{"[SPI  Flash]", "[I2C EEPROM]", "[SPI EEPROM]", "[Microwire EEPROM]",
                                        "[Temp. Sensor]", "[ESPRESSIF(乐鑫信息）]", "-", "FM24C32D", "-",
                                        "AT45DB16E"}));
    const CatalogueNode& flash = root.children[0];
    EXPECT_EQ(
        describe(flash),
        (std::vector<std::string>{"[SST/Microchip]", "[KH25Uxx]", "[Winbond]", "[GigaDevice]",
                                  "[Macronix International]", "[M25Pxx]", "[MD25xxx]", "[Puya Semiconductor]",
                                  "[其他厂家]", "[通用型号]", "[M45xxx Chips]", "[Boya Microelectronice]"}));

    // Separators stand after these rows, inside their groups, and nowhere else.
    std::vector<std::string> before;
    std::function<void(const CatalogueNode&)> walk = [&](const CatalogueNode& menu) {
        for (size_t i = 0; i < menu.children.size(); ++i) {
            const CatalogueNode& n = menu.children[i];
            if (n.kind == CatalogueNode::Kind::Menu) walk(n);
            if (n.kind == CatalogueNode::Kind::Separator && &menu != &root) {
                ASSERT_GT(i, 0u);
                ASSERT_LT(i + 1, menu.children.size()) << "a separator ends a group";
                before.push_back(ChipCatalogue()[static_cast<size_t>(menu.children[i - 1].row)].Caption);
            }
        }
    };
    walk(root);
    EXPECT_EQ(before, (std::vector<std::string>{"SST25VF064x", "GD25LH80CUIGR", "MX25L128xxx", "MX25U128xxx",
                                                "TS25L16BP", "EN25T16", "S25FL256xx"}));

    // Every row appears exactly once, in table order.
    std::vector<int> order;
    std::function<void(const CatalogueNode&)> collect = [&](const CatalogueNode& menu) {
        for (const CatalogueNode& n : menu.children) {
            if (n.kind == CatalogueNode::Kind::Menu) collect(n);
            if (n.kind == CatalogueNode::Kind::Row) order.push_back(n.row);
        }
    };
    collect(root);
    ASSERT_EQ(order.size(), ChipCatalogue().size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], static_cast<int>(i));
}

TEST(ChipCatalogue, EnglishEditionHidesEspressifAndRenamesTwoGroups) {
    struct Case {
        ChipMenu menu;
        const char* english;
        const char* chinese;
        bool shownInEnglish;
    } cases[] = {
        {OtherMfg, "Other Mfg.", "其他厂家", true},
        {GeneralPN, "General P/N", "通用型号", true},
        {Espressif, "ESPRESSIF(乐鑫信息）", "ESPRESSIF(乐鑫信息）", false},
        {SpiFlash, "SPI  Flash", "SPI  Flash", true},
        {Winbond, "Winbond", "Winbond", true},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(MenuCaption(c.menu, Edition::English), c.english);
        EXPECT_STREQ(MenuCaption(c.menu, Edition::Chinese), c.chinese);
        EXPECT_EQ(MenuShown(c.menu, Edition::English), c.shownInEnglish);
        EXPECT_TRUE(MenuShown(c.menu, Edition::Chinese));
        EXPECT_EQ(MenuInfo(c.menu).Menu, c.menu);
    }
}

// A sequence of choices and what the profile holds afterwards. Unset expectations are
// not checked.
struct Sticky {
    std::vector<const char*> choices;
    std::optional<uint8_t> family{}, variant{};
    std::optional<IdBytes> id{};
    std::optional<bool> series45{}, flag20{}, lowVoltage{}, esp{};
    std::optional<uint32_t> size{}, page{};
    std::optional<uint16_t> erase{};
    std::optional<uint8_t> addrMode{}, option{};
};

template <class T, class U> void Expect(const char* field, const std::optional<T>& want, U got) {
    if (!want) return;
    EXPECT_EQ(+static_cast<U>(*want), +got) << field; // + prints bytes as numbers
}

TEST(ChipCatalogue, RowsAssignOnlyTheFieldsTheyName) {
    const Sticky cases[] = {
        {.choices = {"SST25VF016x", "W25x32xx"}, .variant = 6, .id = IdBytes{0xBF, 0x25}},
        {.choices = {"GD25xQ16x", "KH25U1639F"}, .variant = 3, .id = IdBytes{0xC8, 0x40}},
        {.choices = {"P25D05H", "MD25Q40x"}, .id = IdBytes{0x85, 0x10}},
        {.choices = {"GD25Q20x", "MK25D80"}, .variant = 0, .id = IdBytes{0xC8, 0x40}},
        {.choices = {"W25x64xx", "SST26VF016x"}, .family = 0, .variant = 7, .id = IdBytes{0xBF, 0x26}},
        {.choices = {"M45EP80xx", "24xx02"}, .series45 = true},
        {.choices = {"AT45DB16E", "25xx080"}, .series45 = true, .flag20 = true},
        {.choices = {"AT45DB16E", "93xx46"}, .series45 = true},
        {.choices = {"M45EP20xx", "GT34C04-xxx"}, .series45 = true},
        {.choices = {"AT45DB16E", "W25x32xx"}, .series45 = false, .flag20 = true},
        {.choices = {"AT45DB16E", "24xx02", "MX25L3233", "93xx46"}, .flag20 = true},
        {.choices = {"GD25Q20x", "24xx02"}, .family = 0xA0, .id = IdBytes{0xC8, 0x40}, .erase = 400},
        {.choices = {"24xx512", "W25x40xx"}, .page = 128, .addrMode = 4},
        {.choices = {"24xx512", "93xx46"}, .variant = 0, .page = 128, .addrMode = 4},
        {.choices = {"M24M01x", "25xx010"}, .page = 8, .addrMode = 24},
        {.choices = {"GD25LQ256D", "GD25Q256D"}, .lowVoltage = false, .option = 0x10},
        {.choices = {"ESP8285", "W25x40xx"}, .esp = false, .option = 0x00},
        {.choices = {"93xx56B", "93xx56A"}, .option = 0x00},
        {.choices = {"W25x32xx", "S25FL256xx"}, .size = 16 * MiB, .option = 0x00},
        {.choices = {"W25x32xx", "AT24C01"}, .size = 16, .addrMode = 1},
        {.choices = {"24xx00"}, .size = 16, .page = 2},
        {.choices = {"W25x128xx"}, .variant = 7, .option = 0x00},
        {.choices = {"W25x256xx"}, .variant = 7, .option = 0x10},
        {.choices = {"AT45DB16E"},
         .family = 32,
         .series45 = true,
         .flag20 = true,
         .size = 2162688,
         .erase = 500},
        {.choices = {"1024M Bits(1024Mbit)"}, .size = 128 * MiB, .erase = 10000, .option = 0x10},
        {.choices = {"FM24C32D"},
         .family = 0xA0,
         .variant = 0x80,
         .size = 4 * KiB,
         .page = 32,
         .addrMode = 4},
        {.choices = {"ESP8285"}, .family = 3, .variant = 4, .lowVoltage = false, .esp = true},
        {.choices = {"MX25U803xxx"}, .id = IdBytes{0xC2, 0x25}, .lowVoltage = true, .erase = 600},
        {.choices = {"GD25Q256D", "GD25LH80CUIGR"}, .variant = 4, .lowVoltage = true, .option = 0x00},
    };
    for (const Sticky& c : cases) {
        std::string trace;
        for (const char* choice : c.choices)
            trace += std::string(choice) + " ";
        SCOPED_TRACE(trace);
        Panel panel;
        ChipProfile p;
        uint8_t flags = 0;
        for (const char* choice : c.choices)
            ChipRowClick(Row(choice), p, flags, panel.MCUNameEdit);
        EXPECT_EQ(panel.MCUNameEdit.text, c.choices.back());
        Expect("FamilyCode", c.family, p.FamilyCode);
        Expect("VariantCode", c.variant, p.VariantCode);
        Expect("IdByte1", c.id ? std::optional<uint8_t>(c.id->First) : std::nullopt, p.IdByte1);
        Expect("IdByte2", c.id ? std::optional<uint8_t>(c.id->Second) : std::nullopt, p.IdByte2);
        Expect("Series45Flag", c.series45, p.Series45Flag);
        Expect("option flag 0x20", c.flag20, (flags & OptFlagPagedFlash) != 0);
        Expect("LowVoltage", c.lowVoltage, p.LowVoltage);
        Expect("EspTarget", c.esp, p.EspTarget);
        Expect("ChipSize", c.size, p.ChipSize);
        Expect("PageSize", c.page, p.PageSize);
        Expect("EraseTime", c.erase, p.EraseTime);
        Expect("I2cAddrMode", c.addrMode, p.I2cAddrMode);
        Expect("OptionByte", c.option, p.OptionByte);
    }
}

TEST(ChipCatalogue, ARowLeavesTheSettingsAndDerivedFieldsAlone) {
    Panel panel;
    ChipProfile p;
    p.ProtectionByte = 0x8C;
    p.DeviceAddress = 0xA2;
    p.StatusBytes = {1, 2, 3, 4, 5, 6, 7, 8};
    p.SizeKiB = 77;
    p.ChipCapacity = 99;
    p.LargeFlash = true;
    uint8_t flags = 0x15;
    ChipRowClick(Row("W25x32xx"), p, flags, panel.MCUNameEdit);
    EXPECT_EQ(p.ProtectionByte, 0x8C);
    EXPECT_EQ(p.DeviceAddress, 0xA2);
    EXPECT_EQ(p.StatusBytes, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(p.SizeKiB, 77u);
    EXPECT_EQ(p.ChipCapacity, 99u);
    EXPECT_TRUE(p.LargeFlash);
    EXPECT_EQ(flags, 0x15) << "only the DataFlash row touches the option flags";
    EXPECT_TRUE(p.ChipName.empty()) << "ChipName is the reaction's to copy";
}

} // namespace
} // namespace tqv
