#pragma once
// What the hex grid shows: a window onto the buffer, not a copy of it. The reports set
// the range; whoever changes single bytes in place (serial-number patches) says so, and
// the view that watches this state repaints the rows concerned.

#include "core/seams.h"
#include "data/data_buffer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tqv {

inline constexpr int HexGridColumns = 18; // address, 16 bytes, text

struct HexGridState {
    uint32_t first = 0;    // address of row 0's first byte
    uint64_t rows = 0;     // data rows; 0 for an empty range
    uint64_t revision = 0; // grows with every refill or change
    GridView* view = nullptr; // the window that shows the grid, when one does

    // Shows byteCount bytes from firstAddress, 16 to a row; 0 shows no rows.
    void Fill(uint32_t firstAddress, uint64_t byteCount);
    // Bytes [first..last] of the buffer changed in place.
    void BytesChanged(uint32_t firstAddress, uint32_t lastAddress);
};

// The text of one cell of a data row: column 0 the row's address ("0x%0.8x"), columns
// 1-16 the bytes ("%0.2x"), column 17 the bytes as text ("." below 0x20 and from 0x80).
// A last partial row still shows 16 bytes; only bytes past the buffer's end are blank.
std::string HexGridCellText(const DataBuffer& buffer, const HexGridState& grid, uint64_t row, int column);
// The header of column c: "  %x" with 0..15 for the byte columns, empty otherwise.
std::string HexGridHeaderText(int column);

} // namespace tqv
