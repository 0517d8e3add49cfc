#include "data/data_reports.h"

#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/format.h"
#include "data/checksum.h"
#include "data/data_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tqv {

namespace {

bool PagedFamily(const ChipProfile& c) {
    return ClassOf(c.FamilyCode) == ChipClass::PagedFlash;
}
// Small images fill the grid after a report; a plain flash may be far too large for it.
bool GridFamily(const ChipProfile& c) {
    return ClassOf(c.FamilyCode) != ChipClass::SpiFlash;
}

std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Line(DataRecords& d, const Message& m, uint32_t value) {
    d.env.log.WriteInfo(Fmt(d.env.T(m), value));
}

} // namespace

void ComputeSums(DataRecords& d, uint32_t first, uint32_t last) {
    const uint64_t n = RangeLength(first, last);
    uint32_t acc32 = 0;
    uint16_t crc16 = 0;
    if (n != 0) {
        const uint32_t end = static_cast<uint32_t>(first + n - 1);
        acc32 = AccSum32(d.buffer.data(), first, end);
        crc16 = PacketCrc(d.buffer.data(), first, end);
    }
    d.sums.ChipCrc16 = crc16;
    d.sums.ChipAcc32 = acc32;
    d.sums.ChipAcc16 = Acc16Of(acc32);
}

ChecksumState PatchSums(const ChecksumState& sums, uint32_t first, uint32_t last, uint32_t at,
                        const uint8_t* before, const uint8_t* after, size_t n) {
    ChecksumState out = sums;
    const uint64_t length = RangeLength(first, last);
    if (length == 0) return out;
    const auto end = static_cast<uint32_t>(first + length - 1);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t pos = uint64_t{at} + i;
        if (pos >= first && pos <= end) out.ChipAcc32 += uint32_t{after[i]} - uint32_t{before[i]};
    }
    out.ChipAcc16 = Acc16Of(out.ChipAcc32);
    out.ChipCrc16 = PacketCrcPatch(sums.ChipCrc16, first, end, at, before, after, n);
    return out;
}

uint64_t RangeLength(uint32_t first, uint32_t last) {
    if (last < first || last + 1 == first || first >= DataBuffer::size()) return 0;
    const uint64_t top = std::min<uint64_t>(last, DataBuffer::size() - 1);
    return top - first + 1;
}

void FileOpenBtnClick(DataRecords& d) {
    FileDialogRequest request;
    request.filter = d.env.T(msg::LoadFileFilter);
    request.filterIndex = 5;
    request.defaultExt = d.env.T(msg::LoadFileDefaultExt);
    const auto path = d.env.seams.files.OpenFile(request);
    if (!path) return;
    d.buffer.Erase();
    d.load.DataLoaded = true;
    d.env.panel.ProductEditX.SetText(*path);
    d.load.DataFileName = FileNamePart(*path);
    d.env.log.WriteInfo(Fmt(d.env.T(msg::LoadObjectFile), path->c_str()));
    LoadDataFile(d.env, *path, d.buffer, d.load, d.chip);
    d.load.FileDataSize = d.load.FileEndAddress + 1;
    ReportFileLoad(d);
}

void ReportFileLoad(DataRecords& d) {
    d.env.log.Direct(" ");
    Line(d, msg::FileStartAddress, d.load.FileStartAddress);
    Line(d, msg::FileEndAddress, d.load.FileEndAddress);
    Line(d, msg::FileAccCheckSum, d.load.FileAccSum);
    if (PagedFamily(d.chip))
        ReportPagedLoad(d);
    else
        ReportChipRange(d);
}

void ReportChipRange(DataRecords& d) {
    // The trim and the checksums walk up to 128 MiB.
    BusyCursor busy(d.env.seams.ui);
    d.env.log.Direct(" ");
    Line(d, msg::ChipStartAddress, d.load.RangeStart);
    Line(d, msg::ChipEndAddress, d.load.RangeEnd);
    if (!d.env.panel.ChkBoxCPES.checked && ClassOf(d.chip.FamilyCode) == ChipClass::SpiFlash)
        TrimToActualData(d);
    ReportChecksums(d, 0, d.load.RangeEnd - d.load.RangeStart);
    if (GridFamily(d.chip)) FillHexGrid(d, d.load.RangeStart, d.load.RangeEnd);
}

void TrimToActualData(DataRecords& d) {
    LoadState& l = d.load;
    l.RangeEnd = d.chip.ChipCapacity - 1;
    // No chip yet (capacity 0) leaves the range empty: there is nothing to walk.
    if (d.chip.ChipCapacity != 0 && l.RangeEnd >= l.RangeStart + 0xFFF) {
        const uint32_t floor = l.RangeStart + 0xFFE;
        const uint8_t* mem = d.buffer.data();
        uint32_t at = std::min<uint32_t>(l.RangeEnd, DataBuffer::size() - 1);
        // Erased tails are long: step over them a word at a time.
        while (at >= floor + 8 && at % 8 != 7 && mem[at] == 0xFF)
            --at;
        // Erased tails run to megabytes: compare them a block at a time first.
        static constexpr uint32_t Block = 4096;
        static const std::array<uint8_t, Block> erased = [] {
            std::array<uint8_t, Block> a;
            a.fill(0xFF);
            return a;
        }();
        while (at >= floor + Block && std::memcmp(mem + at - (Block - 1), erased.data(), Block) == 0)
            at -= Block;
        while (at >= floor + 8) {
            uint64_t w;
            std::memcpy(&w, mem + at - 7, 8);
            if (w != ~uint64_t{0}) break;
            at -= 8;
        }
        while (at > floor && mem[at] == 0xFF)
            --at;
        l.RangeEnd = at;
    }
    l.RangeEnd |= 0xFF;
    d.chip.ChipSize = l.RangeEnd + 1;
    d.chip.SizeKiB = static_cast<uint32_t>((uint64_t{d.chip.ChipSize} + 1023) / 1024);
    d.env.log.Direct("");
    Line(d, msg::ActualDataStart, l.RangeStart);
    Line(d, msg::ActualDataEnd, l.RangeEnd);
    Line(d, msg::ActualDataSize, d.chip.ChipSize);
    d.env.log.Direct("");
}

void ReportChecksums(DataRecords& d, uint32_t first, uint32_t last) {
    ComputeSums(d, first, last);
    ShowChecksums(d);
}

void ShowChecksums(DataRecords& d) {
    auto& panels = d.env.panel.StatusBar1.panels;
    if (panels.size() < 2) panels.resize(2);
    panels[0].text = Fmt(d.env.T(msg::StatusAccCheckSum), uint32_t{d.sums.ChipAcc16});
    panels[1].text = Fmt(d.env.T(msg::StatusCrcCheckSum), uint32_t{d.sums.ChipCrc16});
    Line(d, msg::ChipAcc32CheckSum, d.sums.ChipAcc32);
    d.env.log.WriteInfo(
        Fmt(d.env.T(msg::ChipAccCrcCheckSum), d.sums.ChipAcc32 & 0xFFFFu, uint32_t{d.sums.ChipCrc16}));
    d.env.log.Direct("");
}

void ReportPagedLoad(DataRecords& d) {
    d.env.log.Direct(" ");
    BusyCursor busy(d.env.seams.ui);
    Line(d, msg::PagedFileStart, d.load.FileStartAddress);
    Line(d, msg::PagedFileEnd, d.load.FileEndAddress);
    Line(d, msg::PagedChipStart, d.load.RangeStart);
    Line(d, msg::PagedChipEnd, d.load.RangeEnd);
    d.env.log.Direct(" ");
    ConvertPagedLayout(d.buffer);
    ReportChecksums(d, 0, d.load.RangeEnd - d.load.RangeStart);
    FillHexGrid(d, d.load.RangeStart, d.load.RangeEnd);
}

void ReportReadData(DataRecords& d, uint32_t readSize) {
    BusyCursor busy(d.env.seams.ui);
    d.env.log.Direct(" ");
    const uint32_t length = d.load.DataLoaded ? d.load.FileDataSize : readSize;
    Line(d, msg::ReadDataEndAddress, length - 1);
    // A length of 0 makes [0..0xFFFFFFFF] the empty range.
    ComputeSums(d, 0, length - 1);
    Line(d, msg::ReadChipAcc32CheckSum, d.sums.ChipAcc32);
    d.env.log.Direct("");
    if (GridFamily(d.chip)) FillHexGrid(d, d.load.RangeStart, d.load.RangeEnd);
}

void FillHexGrid(DataRecords& d, uint32_t first, uint32_t last) {
    d.env.panel.TabSheetFlash.visible = true;
    d.grid.Fill(first, RangeLength(first, last));
}

void RadioGrpSumDPClick(DataRecords& d) {
    d.sums.ShowFileSum = d.env.panel.RadioGrpSumDP.index != 0;
}

void FileSaveBtnClick(DataRecords& d) {
    if (!d.load.DataLoaded) {
        d.env.Info(d.env.T(msg::NoDataToBeSaved));
        return;
    }
    FileDialogRequest request;
    request.filter = d.env.T(msg::SaveFileFilter);
    request.defaultExt = d.env.T(msg::SaveFileDefaultExt);
    const auto path = d.env.seams.files.SaveFile(request);
    if (!path) {
        d.env.Info(d.env.T(msg::NoDataToBeSaved));
        return;
    }
    const uint64_t n = RangeLength(0, d.load.RangeEnd - d.load.RangeStart);
    WriteBinaryFile(d.buffer.data(), *path, static_cast<uint32_t>(n - 1));
    d.env.Info(Fmt(d.env.T(msg::FileHasBeenSaved), path->c_str()));
}

void WriteBinaryFile(const uint8_t* source, const std::string& path, uint32_t lastIndex) {
    const uint64_t count = lastIndex == 0xFFFFFFFFu ? 0 : static_cast<uint64_t>(lastIndex) + 1;
    ReplaceFileAtomically(path, source, static_cast<size_t>(count));
}

} // namespace tqv
