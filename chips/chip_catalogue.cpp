/*
 * Keeps the chips a user can pick as two constant tables, one of menus with parent and captions,
 * one of chips with their menu and settings, and turns them into a tree of menus, rows and
 * separators. BuildCatalogueTree walks the chip table in order, and each row node carries its
 * index into ChipCatalogue, by which a caller finds the row again. ChipRowClick then resets the
 * flags of the previous chip, has ApplyChipRow copy the row into the profile and shows the
 * caption. The tree takes no edition: MenuCaption and MenuShown supply the differences between
 * languages.
 */
#include "chips/chip_catalogue.h"

#include "chips/chip_settings.h"

#include <iterator>

namespace tqv {

namespace {

using enum ChipMenu;

// Each entry holds the menu, its parent, its caption, an English caption or null where the first
// serves both editions, and whether the menu is kept out of the English edition. The entry's
// position must equal the menu's enum value, as MenuInfo indexes the table directly. Root names
// itself as its parent, so a walk up the parents has to stop at Root on its own account. The order
// here does not set the order on the screen; that comes from the chip rows.
constexpr ChipMenuInfo kMenus[] = {
    {Root, Root, "", nullptr, false},
    {SpiFlash, Root, "SPI  Flash", nullptr, false},
    {SstMicrochip, SpiFlash, "SST/Microchip", nullptr, false},
    {KH25Uxx, SpiFlash, "KH25Uxx", nullptr, false},
    {Winbond, SpiFlash, "Winbond", nullptr, false},
    {GigaDevice, SpiFlash, "GigaDevice", nullptr, false},
    {Macronix, SpiFlash, "Macronix International", nullptr, false},
    {M25Pxx, SpiFlash, "M25Pxx", nullptr, false},
    {MD25xxx, SpiFlash, "MD25xxx", nullptr, false},
    {Puya, SpiFlash, "Puya Semiconductor", nullptr, false},
    {OtherMfg, SpiFlash, "其他厂家", "Other Mfg.", false},
    {GeneralPN, SpiFlash, "通用型号", "General P/N", false},
    {M45xxx, SpiFlash, "M45xxx Chips", nullptr, false},
    {Boya, SpiFlash, "Boya Microelectronice", nullptr, false},
    {I2cEeprom, Root, "I2C EEPROM", nullptr, false},
    {SpiEeprom, Root, "SPI EEPROM", nullptr, false},
    {MicrowireEeprom, Root, "Microwire EEPROM", nullptr, false},
    {TempSensor, Root, "Temp. Sensor", nullptr, false},
    {Espressif, Root, "ESPRESSIF(乐鑫信息）", nullptr, true},
};

// Lets a row write its two identification bytes as one value, so they are given together or not at
// all. ApplyChipRow relies on that pairing: the first goes to IdByte1 and the second to IdByte2,
// and a row without the pair touches neither.
constexpr IdBytes Ids(uint8_t first, uint8_t second) {
    return IdBytes{first, second};
}

using F = FlashRow;
using E = EepromRow;
// Short names for the Line column of the chip table. After puts a separator below the row and
// Before puts one above it, within the row's own menu. SST25VF064x uses After to part the SST25
// chips from the SST26 chips that follow.
constexpr Rule After = Rule::After;
// Used by the two chips that stand directly in the root, so that each is set off from whatever
// comes before it.
constexpr Rule Before = Rule::Before;

// Sizes in bytes, erase allowances in units of 50 ms, pages in bytes.
// clang-format off
constexpr ChipRow kRows[] = {
    // SPI  Flash / SST/Microchip
    F{.Caption = "SST25VF020x",   .In = SstMicrochip, .Family = 16, .Variant = 0, .Size = 256 * KiB, .Erase = 30,  .Id = Ids(0xBF, 0x25)},
    F{.Caption = "SST25VF040x",   .In = SstMicrochip, .Family = 16, .Variant = 1, .Size = 512 * KiB, .Erase = 60,  .Id = Ids(0xBF, 0x25)},
    F{.Caption = "SST25VF080x",   .In = SstMicrochip, .Family = 16, .Variant = 2, .Size = 1 * MiB,   .Erase = 100, .Id = Ids(0xBF, 0x25)},
    F{.Caption = "SST25VF016x",   .In = SstMicrochip, .Family = 16, .Variant = 3, .Size = 2 * MiB,   .Erase = 200, .Id = Ids(0xBF, 0x25)},
    F{.Caption = "SST25VF032x",   .In = SstMicrochip, .Family = 16, .Variant = 4, .Size = 4 * MiB,   .Erase = 250, .Id = Ids(0xBF, 0x25)},
    F{.Caption = "SST25VF064x",   .In = SstMicrochip, .Family = 16, .Variant = 5, .Size = 8 * MiB,   .Erase = 300, .Id = Ids(0xBF, 0x25), .Line = After},
    F{.Caption = "SST26VF020x",   .In = SstMicrochip, .Family = 0,                .Size = 256 * KiB, .Erase = 100, .Id = Ids(0xBF, 0x25), .Option = 0x03},
    F{.Caption = "SST26VF040x",   .In = SstMicrochip, .Family = 0,                .Size = 512 * KiB, .Erase = 100, .Id = Ids(0xBF, 0x25), .Option = 0x03},
    F{.Caption = "SST26VF080x",   .In = SstMicrochip, .Family = 0,                .Size = 1 * MiB,   .Erase = 100, .Id = Ids(0xBF, 0x4B), .Option = 0x03},
    F{.Caption = "SST26VF016x",   .In = SstMicrochip, .Family = 0,                .Size = 2 * MiB,   .Erase = 100, .Id = Ids(0xBF, 0x26), .Option = 0x03},
    F{.Caption = "SST26VF032x",   .In = SstMicrochip, .Family = 0,                .Size = 4 * MiB,   .Erase = 100, .Id = Ids(0xBF, 0x26), .Option = 0x03},
    F{.Caption = "SST26VF064x",   .In = SstMicrochip, .Family = 0,                .Size = 8 * MiB,   .Erase = 100, .Id = Ids(0xBF, 0x26), .Option = 0x03},

    // SPI  Flash / KH25Uxx
    F{.Caption = "KH25U0439F",    .In = KH25Uxx,      .Family = 0,  .Variant = 3, .Size = 512 * KiB, .Erase = 4500},
    F{.Caption = "KH25U0839F",    .In = KH25Uxx,      .Family = 0,  .Variant = 3, .Size = 1 * MiB,   .Erase = 4500},
    F{.Caption = "KH25U1639F",    .In = KH25Uxx,      .Family = 0,  .Variant = 3, .Size = 2 * MiB,   .Erase = 4500},
    F{.Caption = "KH25U3239F",    .In = KH25Uxx,      .Family = 0,  .Variant = 3, .Size = 4 * MiB,   .Erase = 4500},
    F{.Caption = "KH25U6439F",    .In = KH25Uxx,      .Family = 0,  .Variant = 3, .Size = 8 * MiB,   .Erase = 4500},

    // SPI  Flash / Winbond
    F{.Caption = "W25x05xx",      .In = Winbond,      .Family = 7,  .Variant = 0, .Size = 64 * KiB,  .Erase = 100},
    F{.Caption = "W25x10xx",      .In = Winbond,      .Family = 7,  .Variant = 1, .Size = 128 * KiB, .Erase = 200},
    F{.Caption = "W25x20xx",      .In = Winbond,      .Family = 7,  .Variant = 2, .Size = 256 * KiB, .Erase = 200},
    F{.Caption = "W25x40xx",      .In = Winbond,      .Family = 7,  .Variant = 3, .Size = 512 * KiB, .Erase = 400},
    F{.Caption = "W25x80xx",      .In = Winbond,      .Family = 7,  .Variant = 4, .Size = 1 * MiB,   .Erase = 400},
    F{.Caption = "W25x16xx",      .In = Winbond,      .Family = 7,  .Variant = 5, .Size = 2 * MiB,   .Erase = 500},
    F{.Caption = "W25x32xx",      .In = Winbond,      .Family = 7,  .Variant = 6, .Size = 4 * MiB,   .Erase = 1000},
    F{.Caption = "W25x64xx",      .In = Winbond,      .Family = 7,  .Variant = 7, .Size = 8 * MiB,   .Erase = 1500},
    F{.Caption = "W25x128xx",     .In = Winbond,      .Family = 7,  .Variant = 7, .Size = 16 * MiB,  .Erase = 3000},
    F{.Caption = "W25x256xx",     .In = Winbond,      .Family = 7,  .Variant = 7, .Size = 32 * MiB,  .Erase = 5000, .Option = 0x10},

    // SPI  Flash / GigaDevice
    F{.Caption = "GD25Q512x",     .In = GigaDevice,   .Family = 3,  .Variant = 0, .Size = 64 * KiB,  .Erase = 400,   .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25Q10xx",     .In = GigaDevice,   .Family = 3,  .Variant = 1, .Size = 128 * KiB, .Erase = 400,   .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25Q20x",      .In = GigaDevice,   .Family = 3,  .Variant = 2, .Size = 256 * KiB, .Erase = 400,   .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25xQ40x",     .In = GigaDevice,   .Family = 3,  .Variant = 3, .Size = 512 * KiB, .Erase = 400,   .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25xQ80x",     .In = GigaDevice,   .Family = 3,  .Variant = 4, .Size = 1 * MiB,   .Erase = 400,   .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25xQ16x",     .In = GigaDevice,   .Family = 3,  .Variant = 5, .Size = 2 * MiB,   .Erase = 400,   .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25xQ32x",     .In = GigaDevice,   .Family = 3,  .Variant = 6, .Size = 4 * MiB,   .Erase = 600,   .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25xQ64x",     .In = GigaDevice,   .Family = 3,  .Variant = 7, .Size = 8 * MiB,   .Erase = 1500,  .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25xQ128x",    .In = GigaDevice,   .Family = 3,  .Variant = 8, .Size = 16 * MiB,  .Erase = 3000,  .Id = Ids(0xC8, 0x40)},
    F{.Caption = "GD25LH80CUIGR", .In = GigaDevice,   .Family = 3,  .Variant = 4, .Size = 1 * MiB,   .Erase = 300,   .Id = Ids(0xC8, 0x60), .Marks = Mark18V, .Line = After},
    F{.Caption = "GD25Q256D",     .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "GD25LQ256D",    .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25Q256E",     .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "GD25LQ256E",    .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25B256D",     .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "GD25LB256D",    .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25LB256ME",   .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25LE256D",    .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25LE256E",    .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GDBD25B256D",   .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "GD25LT256ME",   .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25S256ME",    .In = GigaDevice,   .Family = 3,                .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "GD25B512ME",    .In = GigaDevice,   .Family = 3,                .Size = 64 * MiB,  .Erase = 8000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "GD25R512ME",    .In = GigaDevice,   .Family = 3,                .Size = 64 * MiB,  .Erase = 8000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "GD25LB512ME",   .In = GigaDevice,   .Family = 3,                .Size = 64 * MiB,  .Erase = 8000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25LT512ME",   .In = GigaDevice,   .Family = 3,                .Size = 64 * MiB,  .Erase = 8000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD25LR512ME",   .In = GigaDevice,   .Family = 3,                .Size = 64 * MiB,  .Erase = 8000,  .Id = Ids(0x10, 0x10), .Option = 0x10, .Marks = Mark18V},
    F{.Caption = "GD55B01GE",     .In = GigaDevice,   .Family = 3,                .Size = 128 * MiB, .Erase = 10000, .Id = Ids(0x10, 0x10), .Option = 0x10},

    // SPI  Flash / Macronix International
    F{.Caption = "MX25L512xxx",   .In = Macronix,     .Family = 5,                .Size = 64 * KiB,  .Erase = 2000, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L10xxx",    .In = Macronix,     .Family = 5,                .Size = 128 * KiB, .Erase = 2200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L20xxx",    .In = Macronix,     .Family = 5,                .Size = 256 * KiB, .Erase = 2200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L40xxx",    .In = Macronix,     .Family = 5,                .Size = 512 * KiB, .Erase = 2200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L80xxx",    .In = Macronix,     .Family = 5,                .Size = 1 * MiB,   .Erase = 2200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L16xxx",    .In = Macronix,     .Family = 5,                .Size = 2 * MiB,   .Erase = 2200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L32xxx",    .In = Macronix,     .Family = 5,                .Size = 4 * MiB,   .Erase = 2200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L3233",     .In = Macronix,     .Family = 5,                .Size = 4 * MiB,   .Erase = 2200, .Id = Ids(0xC2, 0x15), .Marks = MarkQuadInStatus1 | MarkNoSrwd},
    F{.Caption = "MX25L64xxx",    .In = Macronix,     .Family = 5,                .Size = 8 * MiB,   .Erase = 2200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25L128xxx",   .In = Macronix,     .Family = 5,                .Size = 16 * MiB,  .Erase = 2200, .Id = Ids(0xC2, 0x15), .Line = After},
    F{.Caption = "MX25U121Exx",   .In = Macronix,     .Family = 5,                .Size = 64 * KiB,  .Erase = 150,  .Id = Ids(0xC2, 0x15), .Marks = Mark18V},
    F{.Caption = "MX25U1001Exx",  .In = Macronix,     .Family = 5,                .Size = 128 * KiB, .Erase = 150,  .Id = Ids(0xC2, 0x15), .Marks = Mark18V},
    F{.Caption = "MX25U203xExx",  .In = Macronix,     .Family = 5,                .Size = 256 * KiB, .Erase = 150,  .Id = Ids(0xC2, 0x25), .Marks = Mark18V},
    F{.Caption = "MX25U403xxx",   .In = Macronix,     .Family = 5,                .Size = 512 * KiB, .Erase = 300,  .Id = Ids(0xC2, 0x15), .Marks = Mark18V},
    F{.Caption = "MX25U803xxx",   .In = Macronix,     .Family = 5,                .Size = 1 * MiB,   .Erase = 600,  .Id = Ids(0xC2, 0x25), .Marks = Mark18V},
    F{.Caption = "MX25U163xxx",   .In = Macronix,     .Family = 5,                .Size = 2 * MiB,   .Erase = 1200, .Id = Ids(0xC2, 0x15), .Marks = Mark18V},
    F{.Caption = "MX25U32xxx",    .In = Macronix,     .Family = 5,                .Size = 4 * MiB,   .Erase = 2400, .Id = Ids(0xC2, 0x15), .Marks = Mark18V},
    F{.Caption = "MX25U64xxx",    .In = Macronix,     .Family = 5,                .Size = 8 * MiB,   .Erase = 4800, .Id = Ids(0xC2, 0x15), .Marks = Mark18V},
    F{.Caption = "MX25U128xxx",   .In = Macronix,     .Family = 5,                .Size = 16 * MiB,  .Erase = 9600, .Id = Ids(0xC2, 0x15), .Marks = Mark18V, .Line = After},
    F{.Caption = "MX25V1606Fx",   .In = Macronix,     .Family = 5,                .Size = 2 * MiB,   .Erase = 1200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25V16066",    .In = Macronix,     .Family = 5,                .Size = 2 * MiB,   .Erase = 1200, .Id = Ids(0xC2, 0x15)},
    F{.Caption = "MX25V1635F",    .In = Macronix,     .Family = 5,                .Size = 2 * MiB,   .Erase = 1200, .Id = Ids(0xC2, 0x15)},

    // SPI  Flash / M25Pxx
    F{.Caption = "M25P10x",       .In = M25Pxx,       .Family = 18,               .Size = 128 * KiB, .Erase = 300,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "M25P20x",       .In = M25Pxx,       .Family = 18,               .Size = 256 * KiB, .Erase = 400,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "M25P40x",       .In = M25Pxx,       .Family = 18,               .Size = 512 * KiB, .Erase = 500,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "M25P80x",       .In = M25Pxx,       .Family = 18,               .Size = 1 * MiB,   .Erase = 800,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "M25P16x",       .In = M25Pxx,       .Family = 18,               .Size = 2 * MiB,   .Erase = 1400, .Id = Ids(0x10, 0x10)},
    F{.Caption = "M25P32x",       .In = M25Pxx,       .Family = 18,               .Size = 4 * MiB,   .Erase = 2500, .Id = Ids(0x10, 0x10)},
    F{.Caption = "M25P64x",       .In = M25Pxx,       .Family = 18,               .Size = 8 * MiB,   .Erase = 4300, .Id = Ids(0x10, 0x10)},

    // SPI  Flash / MD25xxx
    F{.Caption = "MD25Q40x",      .In = MD25xxx,      .Family = 7,  .Variant = 3, .Size = 512 * KiB, .Erase = 400},
    F{.Caption = "MD25Q32x",      .In = MD25xxx,      .Family = 7,  .Variant = 6, .Size = 4 * MiB,   .Erase = 1000},
    F{.Caption = "MD25Q64x",      .In = MD25xxx,      .Family = 7,  .Variant = 7, .Size = 8 * MiB,   .Erase = 1600},
    F{.Caption = "MD25Q128x",     .In = MD25xxx,      .Family = 7,  .Variant = 7, .Size = 16 * MiB,  .Erase = 3000},

    // SPI  Flash / Puya Semiconductor
    F{.Caption = "P25D05H",       .In = Puya,         .Family = 5,                .Size = 64 * KiB,  .Erase = 2000, .Id = Ids(0x85, 0x10)},
    F{.Caption = "P25D10H",       .In = Puya,         .Family = 5,                .Size = 128 * KiB, .Erase = 2000, .Id = Ids(0x85, 0x11)},
    F{.Caption = "P25D20H",       .In = Puya,         .Family = 5,                .Size = 256 * KiB, .Erase = 2000, .Id = Ids(0x85, 0x12)},
    F{.Caption = "P25D40H",       .In = Puya,         .Family = 5,                .Size = 512 * KiB, .Erase = 2000, .Id = Ids(0x85, 0x13)},

    // SPI  Flash / 其他厂家 (Other Mfg.)
    F{.Caption = "TS25L16BP",     .In = OtherMfg,     .Family = 0,                .Size = 2 * MiB,   .Erase = 300,  .Id = Ids(0x20, 0x20), .Line = After},
    F{.Caption = "EN25T16",       .In = OtherMfg,     .Family = 11,               .Size = 2 * MiB,   .Erase = 600,  .Id = Ids(0x1C, 0x14), .Line = After},
    F{.Caption = "S25FL004Axx",   .In = OtherMfg,     .Family = 9,                .Size = 512 * KiB, .Erase = 1000, .Id = Ids(0x01, 0x02)},
    F{.Caption = "S25FL008Axx",   .In = OtherMfg,     .Family = 9,                .Size = 1 * MiB,   .Erase = 1500, .Id = Ids(0x01, 0x02)},
    F{.Caption = "S25FL16xx",     .In = OtherMfg,     .Family = 9,                .Size = 2 * MiB,   .Erase = 3500, .Id = Ids(0x01, 0x02)},
    F{.Caption = "S25FL32xx",     .In = OtherMfg,     .Family = 9,                .Size = 4 * MiB,   .Erase = 4500, .Id = Ids(0x01, 0x02)},
    F{.Caption = "S25FL64xx",     .In = OtherMfg,     .Family = 9,                .Size = 8 * MiB,   .Erase = 5000, .Id = Ids(0x01, 0x02)},
    F{.Caption = "S25FL128xx",    .In = OtherMfg,     .Family = 9,                .Size = 16 * MiB,  .Erase = 6000, .Id = Ids(0x01, 0x02)},
    F{.Caption = "S25FL256xx",    .In = OtherMfg,     .Family = 9,                .Size = 16 * MiB,  .Erase = 7000, .Id = Ids(0x01, 0x02), .Line = After},
    F{.Caption = "MK25D80",       .In = OtherMfg,     .Family = 7,  .Variant = 0, .Size = 1 * MiB,   .Erase = 800},

    // SPI  Flash / 通用型号 (General P/N)
    F{.Caption = "1M Bits(1MBit)",       .In = GeneralPN, .Family = 0, .Size = 128 * KiB, .Erase = 500,   .Id = Ids(0x10, 0x10)},
    F{.Caption = "2M Bits(2Mbit)",       .In = GeneralPN, .Family = 0, .Size = 256 * KiB, .Erase = 700,   .Id = Ids(0x10, 0x10)},
    F{.Caption = "4M Bits(4Mbit)",       .In = GeneralPN, .Family = 0, .Size = 512 * KiB, .Erase = 1000,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "8M Bits(8Mbit)",       .In = GeneralPN, .Family = 0, .Size = 1 * MiB,   .Erase = 1400,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "16M Bits(16Mbit)",     .In = GeneralPN, .Family = 0, .Size = 2 * MiB,   .Erase = 2000,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "32M Bits(32Mbit)",     .In = GeneralPN, .Family = 0, .Size = 4 * MiB,   .Erase = 2500,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "64M Bits(64Mbit)",     .In = GeneralPN, .Family = 0, .Size = 8 * MiB,   .Erase = 3000,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "128M Bits(128Mbit)",   .In = GeneralPN, .Family = 0, .Size = 16 * MiB,  .Erase = 3500,  .Id = Ids(0x10, 0x10)},
    F{.Caption = "256M Bits(256Mbit)",   .In = GeneralPN, .Family = 0, .Size = 32 * MiB,  .Erase = 5000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "512M Bits(512Mbit)",   .In = GeneralPN, .Family = 0, .Size = 64 * MiB,  .Erase = 8000,  .Id = Ids(0x10, 0x10), .Option = 0x10},
    F{.Caption = "1024M Bits(1024Mbit)", .In = GeneralPN, .Family = 0, .Size = 128 * MiB, .Erase = 10000, .Id = Ids(0x10, 0x10), .Option = 0x10},

    // SPI  Flash / M45xxx Chips
    F{.Caption = "M45EP20xx",     .In = M45xxx,       .Family = 0,                .Size = 256 * KiB, .Erase = 700,  .Id = Ids(0x20, 0x40), .Marks = MarkSeries45},
    F{.Caption = "M45EP40xx",     .In = M45xxx,       .Family = 0,                .Size = 512 * KiB, .Erase = 1000, .Id = Ids(0x20, 0x40), .Marks = MarkSeries45},
    F{.Caption = "M45EP80xx",     .In = M45xxx,       .Family = 0,                .Size = 1 * MiB,   .Erase = 1500, .Id = Ids(0x20, 0x40), .Marks = MarkSeries45},

    // SPI  Flash / Boya Microelectronice
    F{.Caption = "BY25D16",       .In = Boya,         .Family = 3,                .Size = 2 * MiB,   .Erase = 1400, .Id = Ids(0x15, 0x40)},
    F{.Caption = "BY25D80",       .In = Boya,         .Family = 3,                .Size = 1 * MiB,   .Erase = 1000, .Id = Ids(0x15, 0x40)},

    // I2C EEPROM
    E{.Caption = "AT24C01",     .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 1,  .Size = 16,        .Page = 4},
    E{.Caption = "AT24xx01A",   .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 128,       .Page = 4},
    E{.Caption = "24xx00",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 16,        .Page = 2},
    E{.Caption = "24xx01",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 128,       .Page = 4},
    E{.Caption = "24xx02",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 256,       .Page = 8},
    E{.Caption = "24xx024",     .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 256,       .Page = 8},
    E{.Caption = "24xx025",     .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 256,       .Page = 8},
    E{.Caption = "24xx04",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 512,       .Page = 16},
    E{.Caption = "24xx08",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 1 * KiB,   .Page = 16},
    E{.Caption = "24xx16",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 2,  .Size = 2 * KiB,   .Page = 16},
    E{.Caption = "24xx32",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 4,  .Size = 4 * KiB,   .Page = 32},
    E{.Caption = "24xx64",      .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 4,  .Size = 8 * KiB,   .Page = 32},
    E{.Caption = "24xx128",     .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 4,  .Size = 16 * KiB,  .Page = 64},
    E{.Caption = "24xx256",     .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 4,  .Size = 32 * KiB,  .Page = 64},
    E{.Caption = "24xx512",     .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 4,  .Size = 64 * KiB,  .Page = 128},
    E{.Caption = "24xx102x",    .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 8,  .Size = 128 * KiB, .Page = 256},
    E{.Caption = "GT34C04-xxx", .In = I2cEeprom, .Family = 208, .Variant = 0, .AddrMode = 0,  .Size = 512,       .Page = 8},
    E{.Caption = "GT34C02-xxx", .In = I2cEeprom, .Family = 208, .Variant = 0, .AddrMode = 0,  .Size = 256,       .Page = 8},
    E{.Caption = "BL34C04A",    .In = I2cEeprom, .Family = 208, .Variant = 0, .AddrMode = 0,  .Size = 512,       .Page = 8},
    E{.Caption = "M24M01x",     .In = I2cEeprom, .Family = 160, .Variant = 0, .AddrMode = 24, .Size = 128 * KiB, .Page = 256},

    // SPI EEPROM
    E{.Caption = "25xx010",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 128,       .Page = 8},
    E{.Caption = "25xx020",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 256,       .Page = 8},
    E{.Caption = "25xx040",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 512,       .Page = 8},
    E{.Caption = "25xx080",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 1 * KiB,   .Page = 32},
    E{.Caption = "25xx160",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 2 * KiB,   .Page = 32},
    E{.Caption = "25xx320",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 4 * KiB,   .Page = 32},
    E{.Caption = "25xx640",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 8 * KiB,   .Page = 32},
    E{.Caption = "25xx128",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 16 * KiB,  .Page = 64},
    E{.Caption = "25xx256",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 32 * KiB,  .Page = 64},
    E{.Caption = "25xx512",     .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 64 * KiB,  .Page = 128},
    E{.Caption = "25xx1024",    .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 128 * KiB, .Page = 256},
    E{.Caption = "M95512-A125", .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 64 * KiB,  .Page = 128},
    E{.Caption = "M95512-A145", .In = SpiEeprom, .Family = 176, .Variant = 0, .Size = 64 * KiB,  .Page = 128},

    // Microwire EEPROM
    E{.Caption = "93xx46",      .In = MicrowireEeprom, .Family = 192, .Variant = 0, .Size = 128},
    E{.Caption = "93xx56",      .In = MicrowireEeprom, .Family = 192, .Variant = 2, .Size = 256},
    E{.Caption = "93xx66",      .In = MicrowireEeprom, .Family = 192, .Variant = 2, .Size = 512},
    E{.Caption = "93xx76",      .In = MicrowireEeprom, .Family = 192, .Variant = 3, .Size = 1 * KiB},
    E{.Caption = "93xx86",      .In = MicrowireEeprom, .Family = 192, .Variant = 4, .Size = 2 * KiB},
    E{.Caption = "93xx56B",     .In = MicrowireEeprom, .Family = 192, .Variant = 2, .Size = 256,     .Option = 0x08},
    E{.Caption = "93xx56A",     .In = MicrowireEeprom, .Family = 192, .Variant = 2, .Size = 256},
    E{.Caption = "93xx66A",     .In = MicrowireEeprom, .Family = 192, .Variant = 2, .Size = 512},
    E{.Caption = "93xx66B",     .In = MicrowireEeprom, .Family = 192, .Variant = 2, .Size = 512,     .Option = 0x08},

    // Temp. Sensor
    E{.Caption = "ATA30TSE004A",     .In = TempSensor, .Family = 208, .Variant = 0, .AddrMode = 0, .Size = 512, .Page = 8},
    E{.Caption = "CAT34TS04VP2GT4A", .In = TempSensor, .Family = 208, .Variant = 0, .AddrMode = 0, .Size = 512, .Page = 8},
    E{.Caption = "MCP98244T-BE/MNY", .In = TempSensor, .Family = 208, .Variant = 0, .AddrMode = 0, .Size = 512, .Page = 8},
    E{.Caption = "TSE2004GB2C0NCG8", .In = TempSensor, .Family = 208, .Variant = 0, .AddrMode = 0, .Size = 512, .Page = 8},

    // ESPRESSIF(乐鑫信息）
    F{.Caption = "ESP8285",     .In = Espressif, .Family = 3, .Variant = 4, .Size = 1 * MiB, .Erase = 400, .Id = Ids(0xC8, 0x40), .Marks = MarkEsp},

    // Top level, each after a separator line
    E{.Caption = "FM24C32D",    .In = Root, .Family = 160, .Variant = 0x80, .AddrMode = 4, .Size = 4 * KiB, .Page = 32, .Line = Before},
    F{.Caption = "AT45DB16E",   .In = Root, .Family = 32, .Size = 2162688, .Erase = 500, .Id = Ids(0x10, 0x10), .Option = 0x00,
      .Marks = MarkSeries45 | MarkOptionFlag20, .Line = Before},
};
// clang-format on

// MenuInfo looks a menu up by its value.
constexpr bool MenusInEnumOrder() {
    // An entry in the wrong place would give one menu the caption and parent of another without
    // any error at run time, so each position is compared with the enum value it holds.
    for (size_t i = 0; i < std::size(kMenus); ++i)
        if (static_cast<size_t>(kMenus[i].Menu) != i) return false;
    // The loop alone would pass a table that lacks its last entries, so the length is checked too.
    // Espressif stands here for the last enumerator: its value is 18 and the table has 19 entries.
    // A menu added behind it in the enum has to take its place in this line, or the check no
    // longer covers the whole enum.
    return std::size(kMenus) == static_cast<size_t>(Espressif) + 1;
}
// Stops the build when the table and the enum disagree, which is why the lookups below need no
// bounds check for a named menu.
static_assert(MenusInEnumOrder());

// The children of every menu in order, before they become nodes: a menu enters its
// parent's list where its first row stands in the table.
using ChildLists = std::vector<std::vector<CatalogueNode>>;

// Makes sure a menu has its node in its parent's list, and does the same for its ancestors first.
// For the first chip, in SstMicrochip, it climbs to SpiFlash and then Root, which is already
// marked; on the way back it adds SpiFlash to the root's list and then SstMicrochip to the list of
// SpiFlash. A menu that no chip names, directly or through a submenu, is never reached and so does
// not appear in the tree.
void Reach(ChildLists& lists, std::vector<bool>& reached, ChipMenu menu) {
    const size_t m = static_cast<size_t>(menu);
    // Later chips of the same menu end here, so a menu gets one node however many rows it has, and
    // its place is fixed by the first of them.
    if (reached[m]) return;
    // Marked before the climb to the parent, so that a menu met again on the way up ends the
    // recursion instead of repeating it.
    reached[m] = true;
    const ChipMenu parent = kMenus[m].Parent;
    // The ancestors come first so that each enters its own parent's list at this same point of the
    // chip table, ahead of any row that follows.
    Reach(lists, reached, parent);
    CatalogueNode node;
    node.kind = CatalogueNode::Kind::Menu;
    node.menu = menu;
    // Only the bare node goes in here. Its children gather in the list under its own enum value
    // and are joined to it by Assemble, so no pointer to a node has to survive the growth of these
    // vectors.
    lists[static_cast<size_t>(parent)].push_back(std::move(node));
}

// Builds the nested tree from the flat lists, depth first: a menu takes the nodes of its list in
// order, each completed by the same call before it is attached. Chip rows and separators come back
// as they are. The children are moved out of the lists, so the lists are used up and a second call
// on them would not give the same tree.
CatalogueNode Assemble(ChildLists& lists, CatalogueNode node) {
    // This test must come before the lookup, because only a menu node has a meaningful menu value;
    // a row would otherwise pick up the children of whichever menu that field happens to name.
    if (node.kind != CatalogueNode::Kind::Menu) return node;
    // The recursion goes on to the list of a different menu and adds nothing to any list, so the
    // loop's reference stays valid. It ends because each menu stands in exactly one list, that of
    // its parent, and the root stands in none.
    for (CatalogueNode& child : lists[static_cast<size_t>(node.menu)])
        node.children.push_back(Assemble(lists, std::move(child)));
    return node;
}

} // namespace

// The enum value is the index, with no search and no range check, so the argument must be a named
// menu. The reference is to a constant table and stays valid for the whole run.
const ChipMenuInfo& MenuInfo(ChipMenu menu) {
    return kMenus[static_cast<size_t>(menu)];
}

// Falls back to the common caption when the English edition has no caption of its own. OtherMfg
// gives "Other Mfg." in English and its Chinese caption otherwise, while Winbond gives the same
// text in both. The pointer is to a string literal, so the caller must not free it.
const char* MenuCaption(ChipMenu menu, Edition edition) {
    const ChipMenuInfo& info = MenuInfo(menu);
    return edition == Edition::English && info.EnglishCaption ? info.EnglishCaption : info.Caption;
}

// Only the combination of the English edition and a ChineseOnly menu hides a menu; in the present
// table that is Espressif alone. BuildCatalogueTree puts such a menu in the tree all the same, so
// whoever displays the tree has to ask here. The rows inside a hidden menu remain in
// ChipCatalogue.
bool MenuShown(ChipMenu menu, Edition edition) {
    return !(edition == Edition::English && MenuInfo(menu).ChineseOnly);
}

// The span covers a constant table, so it stays valid for the whole run. The order of the rows
// matters twice: it is the order within each menu, and a row's position is the number its tree
// node carries. Inserting a chip therefore shifts the number of each chip behind it, and a number
// is good only for the table it was taken from.
std::span<const ChipRow> ChipCatalogue() {
    return kRows;
}

// Copies one row over an existing profile. Some values are written in any case; the optional ones
// are written only where the row holds one, and otherwise the profile keeps what it had. The
// result therefore depends on the profile passed in, not on the row alone. LowVoltage and
// EspTarget can only be raised here, so a caller that changes from one chip to another has to
// clear them first, as ChipRowClick does.
void ApplyChipRow(const ChipRow& row, ChipProfile& p, uint8_t& optionFlags) {
    p.FamilyCode = row.FamilyCode;
    // The test asks whether the row has a value, not whether the value is nonzero: a variant of 0
    // is a real setting and is written like any other.
    if (row.VariantCode) p.VariantCode = *row.VariantCode;
    // As with the variant, an address mode of 0 counts as given, which the GT34C04-xxx row depends
    // on to replace the mode of an earlier chip.
    if (row.I2cAddrMode) p.I2cAddrMode = *row.I2cAddrMode;
    p.ChipSize = row.ChipSize;
    if (row.PageSize) p.PageSize = *row.PageSize;
    // The allowance is copied in the table's unit of 50 ms without conversion, so 400 stands for
    // 20 s.
    if (row.EraseTime) p.EraseTime = *row.EraseTime;
    // Both bytes change together, so the profile never holds the first byte of one chip and the
    // second of another.
    if (row.Id) {
        p.IdByte1 = row.Id->First;
        p.IdByte2 = row.Id->Second;
    }
    // Not optional, so an option byte such as the 0x10 of the 256 Mbit rows cannot stay behind
    // when the next row is applied.
    p.OptionByte = row.OptionByte;
    if (row.Series45Flag) p.Series45Flag = *row.Series45Flag;
    // Only a set mark is acted on. A row without it leaves the profile's flag alone rather than
    // clearing it, and the same goes for EspTarget in the next line.
    if (row.LowVoltage) p.LowVoltage = true;
    if (row.EspTarget) p.EspTarget = true;
    // Sets its one bit in the caller's flags and keeps the others. Nothing in this function or in
    // ChipRowClick takes the bit away again.
    if (row.OptionFlag20) optionFlags |= OptFlagPagedFlash;
    // Replaces the whole set instead of adding to it, so the special handling of the previous chip
    // ends with this assignment.
    p.quirks = row.Quirks;
}

// Carries out the choice of a chip: clears, applies, then shows the name. Beyond the values
// cleared here, a setting the row does not give is carried over from the chip chosen before,
// because ApplyChipRow skips it.
void ChipRowClick(const ChipRow& row, ChipProfile& p, uint8_t& optionFlags, Edit& mcuNameEdit) {
    // The resets have to come before ApplyChipRow, which only ever raises this flag and EspTarget.
    // Without them a chip chosen after a 1.8 V part would still count as low voltage; placed after
    // the call, they would wipe out what the row has just set.
    p.LowVoltage = false;
    p.OptionByte = 0;
    p.EspTarget = false;
    ApplyChipRow(row, p, optionFlags);
    // The caption goes in exactly as the table spells it, with the x placeholders, for example
    // "W25x05xx".
    mcuNameEdit.SetText(row.Caption);
}

// Works in two passes: the loop sorts menus, rows and separators into one flat list per menu, and
// Assemble then nests the lists. The root ends up with ten children: six menus, then FM24C32D and
// AT45DB16E, each behind its separator. The tree is built afresh on each call and belongs to the
// caller.
CatalogueNode BuildCatalogueTree() {
    // One list per menu, indexed by enum value, with its full length from the start. Later steps
    // only add to the inner lists, so a reference to one of them is not invalidated by the outer
    // vector growing.
    ChildLists lists(std::size(kMenus));
    std::vector<bool> reached(std::size(kMenus), false);
    // The root has no node in any list, as it is the starting point of the tree. Since its parent
    // is itself, an unmarked root would be entered as its own child, and Assemble would then
    // descend into it without end.
    reached[static_cast<size_t>(Root)] = true;
    const std::span<const ChipRow> rows = ChipCatalogue();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ChipRow& r = rows[i];
        // Called before the row is added, so the menu and its ancestors take their places at this
        // point of the table. For a chip directly in the root it returns at once, which is why
        // those two chips follow the menus: their rows come last.
        Reach(lists, reached, r.In);
        std::vector<CatalogueNode>& list = lists[static_cast<size_t>(r.In)];
        // One separator node serves both tests below; it is copied into the list, not moved, so it
        // stays usable whichever of them applies.
        CatalogueNode sep;
        sep.kind = CatalogueNode::Kind::Separator;
        if (r.Line == Rule::Before) list.push_back(sep);
        CatalogueNode item;
        item.kind = CatalogueNode::Kind::Row;
        // The position in the whole table, not within the menu: SST25VF020x is 0, and KH25U0439F,
        // the first chip of the next menu, is 12.
        item.row = static_cast<int>(i);
        list.push_back(std::move(item));
        // Comes after the row has been added, as the list order is the display order.
        // SST/Microchip thus gets 13 children, its twelve chips and the separator behind the
        // sixth.
        if (r.Line == Rule::After) list.push_back(sep);
    }
    // Starts from a default node, which has to be a Menu node for Root: with any other kind
    // Assemble would hand it back without children. The lists are spent after this call, so it
    // must stay the last step.
    return Assemble(lists, CatalogueNode{});
}

} // namespace tqv
