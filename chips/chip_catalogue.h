#pragma once
// The catalogue of selectable chips: one constant table of rows in menu order, and the
// menu tree the selection dialog shows. A row assigns only the fields it names; an
// absent value (std::nullopt) is a field the row leaves as the previous chip left it.

#include "chips/chip_profile.h"
#include "core/controls.h"
#include "core/edition.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tqv {

inline constexpr uint32_t KiB = 1024;
inline constexpr uint32_t MiB = 1024 * 1024;

// The menus of the catalogue, in the order they first appear.
enum class ChipMenu : uint8_t {
    Root,
    SpiFlash,
    SstMicrochip,
    KH25Uxx,
    Winbond,
    GigaDevice,
    Macronix,
    M25Pxx,
    MD25xxx,
    Puya,
    OtherMfg,
    GeneralPN,
    M45xxx,
    Boya,
    I2cEeprom,
    SpiEeprom,
    MicrowireEeprom,
    TempSensor,
    Espressif,
};

struct ChipMenuInfo {
    ChipMenu Menu;
    ChipMenu Parent;
    const char* Caption;        // the layout's caption
    const char* EnglishCaption; // nullptr: the same in both editions
    bool ChineseOnly;           // hidden in the English edition
};

const ChipMenuInfo& MenuInfo(ChipMenu menu);
const char* MenuCaption(ChipMenu menu, Edition edition);
bool MenuShown(ChipMenu menu, Edition edition);

struct IdBytes {
    uint8_t First; // IdByte1, mostly the JEDEC manufacturer code
    uint8_t Second;
};

// Marks of a flash row.
enum ChipMark : uint8_t {
    NoMark = 0,
    Mark18V = 0x01,          // LowVoltage: the socket is switched to 1.8 V after the choice
    MarkEsp = 0x02,          // EspTarget
    MarkSeries45 = 0x04,     // Series45Flag
    MarkOptionFlag20 = 0x08, // sets OptFlagPagedFlash in the option flags
    // Quirks of single parts, carried into the profile (ChipProfile::quirks):
    MarkQuadInStatus1 = QuirkQuadInStatus1,
    MarkNoSrwd = QuirkNoSrwd,
};

// A separator line in the menu next to a row.
enum class Rule : uint8_t { None, Before, After };

// A row of the SPI-flash class (family below 0xA0). It always writes Series45Flag (set
// by MarkSeries45, cleared otherwise) and never PageSize or I2cAddrMode.
struct FlashRow {
    const char* Caption;
    ChipMenu In;
    uint8_t Family;
    std::optional<uint8_t> Variant = std::nullopt;
    uint32_t Size;  // bytes
    uint16_t Erase; // units of 50 ms
    std::optional<IdBytes> Id = std::nullopt;
    uint8_t Option = 0;
    uint8_t Marks = NoMark;
    Rule Line = Rule::None;
};

// A row of the EEPROM families (0xA0 and up). It never writes EraseTime, the ID bytes or
// Series45Flag.
struct EepromRow {
    const char* Caption;
    ChipMenu In;
    uint8_t Family;
    uint8_t Variant;
    std::optional<uint8_t> AddrMode = std::nullopt;
    uint32_t Size;                               // bytes
    std::optional<uint32_t> Page = std::nullopt; // bytes
    uint8_t Option = 0;
    Rule Line = Rule::None;
};

// One catalogue row as the profile sees it: every field the row assigns, nothing else.
struct ChipRow {
    const char* Caption;
    ChipMenu In;
    uint8_t FamilyCode;
    std::optional<uint8_t> VariantCode;
    std::optional<uint8_t> I2cAddrMode;
    uint32_t ChipSize;
    std::optional<uint32_t> PageSize;
    std::optional<uint16_t> EraseTime;
    std::optional<IdBytes> Id = std::nullopt;
    uint8_t OptionByte;
    std::optional<bool> Series45Flag;
    bool LowVoltage;
    bool EspTarget;
    bool OptionFlag20;
    uint8_t Quirks; // ChipQuirk bits
    Rule Line;

    // Implicit, so that the table lists both row shapes side by side.
    // cppcheck-suppress noExplicitConstructor
    constexpr ChipRow(const FlashRow& r)
        : Caption(r.Caption), In(r.In), FamilyCode(r.Family), VariantCode(r.Variant), I2cAddrMode(),
          ChipSize(r.Size), PageSize(), EraseTime(r.Erase), Id(r.Id), OptionByte(r.Option),
          Series45Flag((r.Marks & MarkSeries45) != 0), LowVoltage((r.Marks & Mark18V) != 0),
          EspTarget((r.Marks & MarkEsp) != 0), OptionFlag20((r.Marks & MarkOptionFlag20) != 0),
          Quirks(static_cast<uint8_t>(r.Marks & (MarkQuadInStatus1 | MarkNoSrwd))), Line(r.Line) {}
    // cppcheck-suppress noExplicitConstructor
    constexpr ChipRow(const EepromRow& r)
        : Caption(r.Caption), In(r.In), FamilyCode(r.Family), VariantCode(r.Variant), I2cAddrMode(r.AddrMode),
          ChipSize(r.Size), PageSize(r.Page), EraseTime(), Id(), OptionByte(r.Option), Series45Flag(),
          LowVoltage(false), EspTarget(false), OptionFlag20(false), Quirks(0), Line(r.Line) {}
};

// All rows in menu order; a row's index here is how the selection dialog names it.
std::span<const ChipRow> ChipCatalogue();

// Performs the row's assignments on the profile and, for the DataFlash row, on the
// option flags. Fields the row does not name keep their values.
void ApplyChipRow(const ChipRow& row, ChipProfile& profile, uint8_t& optionFlags);

// The click handler of a row in the selection menu: clears LowVoltage, OptionByte and
// EspTarget, performs the row's assignments and writes the caption into the chip-name
// field last, so that the reaction to a new name finds every field of the row in place.
void ChipRowClick(const ChipRow& row, ChipProfile& profile, uint8_t& optionFlags, Edit& mcuNameEdit);

// The menu tree: categories, maker groups, rows and separator lines, in menu order.
struct CatalogueNode {
    enum class Kind { Menu, Row, Separator };
    Kind kind = Kind::Menu;
    ChipMenu menu = ChipMenu::Root; // Kind::Menu
    int row = -1;                   // Kind::Row: index into ChipCatalogue()
    std::vector<CatalogueNode> children;
};

CatalogueNode BuildCatalogueTree();

} // namespace tqv
