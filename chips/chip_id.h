#pragma once
// What a chip's identification bytes say: the maker by its JEDEC manufacturer code, the
// catalogue rows that carry the same bytes, and whether a chip answered at all.

#include "chips/chip_catalogue.h"
#include "core/edition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tqv {

// The maker of a JEDEC manufacturer code as serial memories report it (the first bank,
// without continuation codes); nullptr for a code the table does not hold.
const char* JedecMaker(uint8_t code);

// A socket with no chip, or a chip that does not touch its pins, reads all zeros or all
// ones on the data line.
constexpr bool NoChipId(IdBytes id) {
    return (id.First == 0x00 && id.Second == 0x00) || (id.First == 0xFF && id.Second == 0xFF);
}

// The row's ID bytes where they name the part. EEPROM rows carry none, some flash rows
// leave them as the previous chip left them, and the rows sized for any maker (and a few
// others) carry the filler 0x10 0x10, which none of their parts reads back.
std::optional<IdBytes> CatalogueId(const ChipRow& row);

// The indexes of the catalogue rows shown in this edition whose ID bytes are these.
std::vector<int> RowsWithId(IdBytes id, Edition edition);

enum class IdVerdict {
    NoChip,    // all 0x00 or all 0xFF
    Match,     // the chosen row's bytes
    Mismatch,  // bytes of another chip than the chosen row's
    Unchecked, // the chosen row names no ID bytes
};

IdVerdict JudgeChipId(const ChipRow& chosen, IdBytes read);

// The line that says what the ID bytes mean: the no-chip case, or the maker and the
// matching catalogue chips.
std::string ChipIdLine(IdBytes read, Edition edition);

} // namespace tqv
