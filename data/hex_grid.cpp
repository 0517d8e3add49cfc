#include "data/hex_grid.h"

#include "core/format.h"

namespace tqv {

void HexGridState::Fill(uint32_t firstAddress, uint64_t byteCount) {
    first = firstAddress;
    rows = (byteCount + 15) / 16;
    ++revision;
    if (view) view->Refilled();
}

void HexGridState::BytesChanged(uint32_t firstAddress, uint32_t lastAddress) {
    ++revision;
    if (view) view->BytesChanged(firstAddress, lastAddress);
}

std::string HexGridCellText(const DataBuffer& buffer, const HexGridState& grid, uint64_t row, int column) {
    if (row >= grid.rows || column < 0 || column >= HexGridColumns) return {};
    const uint64_t address = grid.first + 16 * row;
    if (column == 0) return Fmt("0x%0.8x", static_cast<uint32_t>(address));
    const uint8_t* mem = buffer.data();
    if (column <= 16) {
        const uint64_t a = address + static_cast<uint64_t>(column - 1);
        return a < DataBuffer::size() ? Fmt("%0.2x", uint32_t{mem[a]}) : std::string();
    }
    std::string text;
    text.reserve(16);
    for (uint64_t a = address; a < address + 16 && a < DataBuffer::size(); ++a) {
        const uint8_t b = mem[a];
        text.push_back(b < 0x20 || b >= 0x80 ? '.' : static_cast<char>(b));
    }
    return text;
}

std::string HexGridHeaderText(int column) {
    if (column >= 1 && column <= 16) return Fmt("  %x", column - 1);
    return {};
}

} // namespace tqv
