// The reports that follow every change of the image as a whole, on any records a load or
// a read may leave: working ranges of any shape (empty, reversed, past the buffer), any
// chip, data anywhere in the image; then the hex grid's cells and the viewer over them.

#include "data/data_reports.h"
#include "data/hex_grid.h"
#include "fuzz/fuzz_rig.h"

#include <cstring>
#include <string>

namespace {

using namespace tqv;

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A range bound or a read size: near an edge that matters (one of them, then -1, 0 or
// +1) for one mode in sixteen, else from base up to 256 KiB beyond it. The edges are
// kept off the zero mode that mutations make most: a read size of 0xFFFFFFFF sums the
// whole 130 MiB buffer, and the fuzzer would spend its time there.
uint32_t Value(uint8_t how, uint32_t raw, uint32_t base) {
    constexpr uint32_t Edges[] = {0,
                                  1,
                                  0xFFF,
                                  0x1000,
                                  0x1FFFFF,
                                  0x200000,
                                  0x20FFFF,
                                  DataBufferSize - 1,
                                  DataBufferSize,
                                  0xFFFFFFFE,
                                  0xFFFFFFFF};
    constexpr size_t EdgeCount = sizeof Edges / sizeof Edges[0];
    if (how % 16 == 7) return Edges[raw % EdgeCount] + (how >> 4) % 3 - 1;
    return base + (raw & 0x3FFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    // Header: chip, flags, three value modes, start, end, read size, file size.
    constexpr size_t Header = 5 + 16;
    if (size < Header) return 0;
    const uint8_t flags = data[1];
    const uint32_t start = Value(data[2], U32(data + 5) & 0xFFFF, 0);
    const uint32_t end = Value(data[3], U32(data + 9), start);
    const uint32_t readSize = Value(data[4], U32(data + 13), 0);
    // A report sums its whole range: a large flash, a range of many MiB, or one reversed
    // or past the chip (which the report takes as reaching the buffer's end) sums up to
    // 130 MiB. Those inputs run only when the hash lets them; the rest are left out.
    const bool slowAllowed = fuzz::Rare(data, size);
    const int row = fuzz::RowOf(data[0], slowAllowed ? fuzz::Rows::All : fuzz::Rows::Cheap);
    if (!slowAllowed) {
        constexpr uint32_t Cheap = 4u << 20;
        const uint32_t capacity = ChipCatalogue()[static_cast<size_t>(row)].ChipSize;
        const bool cheap = start <= end && end - start < Cheap && start < capacity && readSize <= Cheap;
        if (!cheap) return 0;
    }
    // One station for the run: making one per input (mapping its 130 MiB image) cost a
    // fifth of the time. The reset restores what the reports read; the controls they read
    // are set below, and the chip name is cleared so that the choice always runs its
    // change handler, as on a fresh station.
    static fuzz::FuzzWorld world;
    static quiet::InertPort port1, port2;
    static Seams seams{world, world, world, world, world, port1, port2, world};
    static Station& st = *new Station(Edition::English, seams);
    fuzz::ResetStation(st);
    st.load = LoadState{};
    st.sums = ChecksumState{};
    st.panel.MCUNameEdit.text.clear();
    fuzz::ChooseChip(st, world, row);
    st.panel.ChkBoxCPES.checked = flags & 1;
    st.load.DataLoaded = flags & 2;
    st.panel.RadioGrpSumDP.index = (flags >> 2) & 1;
    st.load.RangeStart = start;
    st.load.RangeEnd = end;
    st.load.FileDataSize = U32(data + 17) & 0x3FFFF;
    st.load.FileStartAddress = st.load.RangeStart;
    st.load.FileEndAddress = st.load.RangeEnd;

    // The rest: records of a 4-byte address (below the buffer's end) and a length byte,
    // followed by that many image bytes.
    for (size_t at = Header; at + 5 <= size;) {
        const uint32_t address = U32(data + at) % DataBufferSize;
        const size_t n = std::min<size_t>({data[at + 4], size - at - 5, DataBufferSize - address});
        std::memcpy(st.buffer.data() + address, data + at + 5, n);
        at += 5 + n;
    }

    DataRecords d = st.Data();
    switch ((flags >> 3) & 3) {
    case 0:
        ReportFileLoad(d); // the paged family converts its layout first
        break;
    case 1:
        ReportChipRange(d);
        break;
    case 2:
        ReportReadData(d, readSize);
        break;
    case 3:
        TrimToActualData(d);
        ReportChecksums(d, st.load.RangeStart, st.load.RangeEnd);
        FillHexGrid(d, st.load.RangeStart, st.load.RangeEnd);
        break;
    }
    RadioGrpSumDPClick(d);
    st.grid.BytesChanged(st.load.RangeStart, st.load.RangeEnd);

    for (uint64_t gridRow :
         {uint64_t{0}, st.grid.rows / 3, st.grid.rows ? st.grid.rows - 1 : 0, st.grid.rows})
        for (int column = -1; column <= HexGridColumns; ++column) {
            (void)HexGridCellText(st.buffer, st.grid, gridRow, column);
            (void)HexGridHeaderText(column);
        }

    // The viewer, for half the inputs (it costs more than the reports): the operator's
    // address text, then paging.
    if (!(data[3] & 0x80)) return 0;
    st.dataView.FormShow();
    st.dataView.EditAddr.text = (flags & 0x20) ? std::to_string(readSize) : "0x" + std::to_string(readSize);
    st.Guarded([&] { st.dataView.BitBtnGo.Click(); });
    // Every step redraws the page (most of an input's time): one key, then one of the
    // buttons, rather than every one of them each time.
    st.dataView.FormKeyDown(static_cast<ViewKey>(flags >> 5));
    if (data[2] & 0x80)
        st.dataView.BitBtnPagUpClick();
    else
        st.dataView.BitBtnPagDwClick();
    return 0;
}
