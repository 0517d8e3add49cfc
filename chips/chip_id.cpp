#include "chips/chip_id.h"

#include "core/format.h"
#include "core/texts.h"

namespace tqv {

namespace {

struct Maker {
    uint8_t Code;
    const char* Name;
};

// The codes the catalogue uses, and those of the other makers whose serial memories a
// bench meets most. Several makers report their code without the continuation codes
// that would place it in a later bank (EON, Puya, Boya, XTX, Zbit, GigaDevice): they are
// listed by the code they send.
// clang-format off
constexpr Maker kMakers[] = {
    {0x01, "Spansion / Cypress (AMD)"},
    {0x0B, "XTX"},
    {0x10, "NEC"},
    {0x15, "NXP (Philips)"},
    {0x1C, "EON"},
    {0x1F, "Atmel / Adesto"},
    {0x20, "ST / Micron (Numonyx), XMC"},
    {0x29, "Microchip"},
    {0x2C, "Micron"},
    {0x37, "AMIC"},
    {0x5E, "Zbit"},
    {0x62, "ON Semiconductor (Sanyo)"},
    {0x68, "Boya"},
    {0x85, "Puya"},
    {0x8C, "ESMT"},
    {0x9D, "ISSI"},
    {0xA1, "Fudan"},
    {0xBF, "SST / Microchip"},
    {0xC2, "Macronix"},
    {0xC8, "GigaDevice"},
    {0xEF, "Winbond"},
};
// clang-format on

constexpr IdBytes Filler{0x10, 0x10};

} // namespace

const char* JedecMaker(uint8_t code) {
    for (const Maker& m : kMakers)
        if (m.Code == code) return m.Name;
    return nullptr;
}

std::optional<IdBytes> CatalogueId(const ChipRow& row) {
    if (!row.Id || (row.Id->First == Filler.First && row.Id->Second == Filler.Second)) return std::nullopt;
    return row.Id;
}

std::vector<int> RowsWithId(IdBytes id, Edition edition) {
    std::vector<int> rows;
    const auto all = ChipCatalogue();
    for (size_t i = 0; i < all.size(); ++i) {
        const std::optional<IdBytes> own = CatalogueId(all[i]);
        if (own && own->First == id.First && own->Second == id.Second && MenuShown(all[i].In, edition))
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

IdVerdict JudgeChipId(const ChipRow& chosen, IdBytes read) {
    if (NoChipId(read)) return IdVerdict::NoChip;
    const std::optional<IdBytes> own = CatalogueId(chosen);
    if (!own) return IdVerdict::Unchecked;
    return own->First == read.First && own->Second == read.Second ? IdVerdict::Match : IdVerdict::Mismatch;
}

std::string ChipIdLine(IdBytes read, Edition e) {
    if (NoChipId(read)) return Fmt(msg::ChipIdNoChip(e), uint32_t{read.First}, uint32_t{read.Second});
    const char* maker = JedecMaker(read.First);
    const std::string makerText = maker ? std::string(maker) : Fmt(msg::ChipIdUnknownMaker(e));
    std::string chips;
    const auto rows = ChipCatalogue();
    for (int i : RowsWithId(read, e)) {
        if (!chips.empty()) chips += ", ";
        chips += rows[static_cast<size_t>(i)].Caption;
    }
    if (chips.empty()) chips = msg::ChipIdNoRow(e);
    return Fmt(msg::ChipIdMeaning(e), uint32_t{read.First}, makerText.c_str(), uint32_t{read.Second},
               chips.c_str());
}

} // namespace tqv
