#pragma once
// The load, save and report flows of the image buffer: what the operator's "Load Data
// File" and "Save Buffer To File" do, and the reports that follow every change of the
// buffer as a whole (ranges and checksums in the log and the status bar, the hex grid).

#include "chips/chip_profile.h"
#include "core/env.h"
#include "data/data_buffer.h"
#include "data/hex_grid.h"

#include <cstdint>
#include <string>

namespace tqv {

// The records these flows work on; Station hands out one over its own members.
struct DataRecords {
    const Env& env;
    ChipProfile& chip;
    DataBuffer& buffer;
    LoadState& load;
    ChecksumState& sums;
    HexGridState& grid;
};

// Bytes in [first..last] that lie in the buffer; 0 when last is below first (an end
// one below a start of 0 is the empty range).
uint64_t RangeLength(uint32_t first, uint32_t last);

// The load command: dialog, erase, read, file lines and the load report.
void FileOpenBtnClick(DataRecords& d);
// After a reader: the file lines, then the paged or the chip-range report.
void ReportFileLoad(DataRecords& d);
void ReportChipRange(DataRecords& d);
void TrimToActualData(DataRecords& d);
void ReportChecksums(DataRecords& d, uint32_t first, uint32_t last);
// The three checksums over buffer[first..last] into d.sums, without a report; an empty
// range gives zeros.
void ComputeSums(DataRecords& d, uint32_t first, uint32_t last);
// The report of ReportChecksums for the sums as they stand.
void ShowChecksums(DataRecords& d);
// The sums of buffer[first..last] after the n bytes from at changed from before to after,
// made from the sums before without a walk over the range.
ChecksumState PatchSums(const ChecksumState& sums, uint32_t first, uint32_t last, uint32_t at,
                        const uint8_t* before, const uint8_t* after, size_t n);
inline uint16_t Acc16Of(uint32_t acc32) {
    return static_cast<uint16_t>((0x10000u - (acc32 & 0xFFFFu)) & 0xFFFFu);
}
void ReportPagedLoad(DataRecords& d);
// readSize: the length asked for by the last chip read, used when no file is loaded.
void ReportReadData(DataRecords& d, uint32_t readSize);
void FillHexGrid(DataRecords& d, uint32_t first, uint32_t last);
void RadioGrpSumDPClick(DataRecords& d);

// The save command.
void FileSaveBtnClick(DataRecords& d);
// Writes source[0..lastIndex] to path; lastIndex 0xFFFFFFFF writes an empty file. The
// bytes go to a temporary file beside the target, which replaces the target only once
// complete. Throws FileError with the system's reason.
void WriteBinaryFile(const uint8_t* source, const std::string& path, uint32_t lastIndex);

} // namespace tqv
