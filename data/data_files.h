#pragma once
// The data-file readers. Each reader stores what it finds straight into the image
// buffer, adds every stored byte to FileAccSum and records the address range it saw;
// none of them clears the buffer first and none stores outside it, whatever the file.
//
// Every text reader has an in-memory entry point (…Text) beside the one that takes a
// path, so the same code is driven by files, tests and fuzzers.

#include "chips/chip_profile.h"
#include "core/env.h"
#include "data/data_buffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tqv {

// What the record parsers return. A non-zero result ends a load at that line.
enum class RecordResult : uint8_t {
    Accepted = 0,
    NoStartMark = 1,    // the line does not start with the record mark (empty lines too)
    AddressField = 3,   // segment or linear address record with a non-zero address field
    Checksum = 4,       // checksum mismatch, or a line too short for its own fields
    RecordType = 5,     // a record type the format does not know
    OutsideBuffer = 6,  // data that would not lie inside the buffer; nothing stored
    NotHexDigit = 7,    // TI-TXT: a character that is neither a hexadecimal digit nor a space
    AddressTooWide = 8, // TI-TXT: an address line whose value does not fit in 32 bits
};

// Where a text reader stopped before the end of its file, and why. line counts from 1;
// 0 means the reader read on to the end (or to its end record).
struct ReadStop {
    uint32_t line = 0;
    RecordResult reason = RecordResult::Accepted;
};

// The data bytes a reader's records held, counted each time they are stored as FileAccSum
// counts them, and how many of them lie at or beyond limit (the chip's capacity): those
// may sit in the buffer but are in no image the chip receives.
struct DataTally {
    uint64_t limit = UINT64_MAX;
    uint64_t bytes = 0;
    uint64_t beyond = 0;
    void Add(uint64_t at, uint64_t n) {
        bytes += n;
        if (at + n > limit) beyond += at >= limit ? n : at + n - limit;
    }
};

// What a text reader reports: where it stopped and the data its records held.
struct ReadAccount {
    ReadStop stop;
    DataTally data;
};

// "A"-"Z" give code - 55, "a"-"z" code - 87, anything else code - 48, modulo 256: a
// non-hex character gives some byte value instead of an error.
uint8_t HexDigitValue(char ch);
uint8_t HexByteValue(char hi, char lo);

// One Intel HEX line (no line end). base, end and start are the reader's running
// extended address, highest and lowest data address. An accepted data record is added to
// tally when one is given.
RecordResult ParseIntelHexRecord(std::string_view line, DataBuffer& buffer, uint32_t& base, uint32_t& end,
                                 uint32_t& start, uint32_t& accSum, DataTally* tally = nullptr);

// One Motorola S-record line: S1/S2/S3 data, S0 and S5-S9 accepted and skipped.
// start and end are the lowest and highest stored addresses.
RecordResult ParseSRecord(std::string_view line, DataBuffer& buffer, uint32_t& end, uint32_t& start,
                          uint32_t& accSum, DataTally* tally = nullptr);

// Whole-text readers. They set load.FileStartAddress/FileEndAddress and add to
// load.FileAccSum. Blank lines at the very end of a text stop nothing: they lose no data.
// limit is where the chip ends, for the account of the data beyond it.
ReadAccount ReadIntelHexText(std::string_view text, DataBuffer& buffer, LoadState& load,
                             uint64_t limit = UINT64_MAX);
ReadAccount ReadTiTxtText(std::string_view text, DataBuffer& buffer, LoadState& load,
                          uint64_t limit = UINT64_MAX);
ReadAccount ReadSRecordText(std::string_view text, DataBuffer& buffer, LoadState& load,
                            uint64_t limit = UINT64_MAX);

// File readers. A text file that cannot be opened or read throws FileError with the
// system's reason; what was stored before a read failure stays.
ReadAccount ReadIntelHex(const std::string& path, DataBuffer& buffer, LoadState& load,
                         uint64_t limit = UINT64_MAX);
ReadAccount ReadTiTxtFile(const std::string& path, DataBuffer& buffer, LoadState& load,
                          uint64_t limit = UINT64_MAX);
ReadAccount ReadSRecordFile(const std::string& path, DataBuffer& buffer, LoadState& load,
                            uint64_t limit = UINT64_MAX);
// end: on entry the capacity limit minus one, on return the highest index stored
// (0xFFFFFFFF for an empty file). Open and read failures show "Read File Data Error!".
// Returns the file's size in bytes, nothing when it cannot be opened.
std::optional<uint64_t> ReadBinaryFile(const Env& env, const std::string& path, DataBuffer& buffer,
                                       LoadState& load, uint32_t& end);

enum class DataFileKind { Binary, IntelHex, TiTxt, SRecord };
// By the extension, case-insensitive: .HEX, .TXT, the S-record ones (every pattern the
// load dialog offers for them among them); all else binary.
DataFileKind KindOfPath(const std::string& path);

// Resets the load state's file fields and the working range from the chip, and runs
// the reader that the extension chooses. A text file that stops on a bad line, a file
// without a data byte (which also clears load.DataLoaded) and a file with data beyond the
// chip's end (load.FileBytesLeftOut) are each told in the log and a message box.
void LoadDataFile(const Env& env, const std::string& path, DataBuffer& buffer, LoadState& load,
                  ChipProfile& chip);

// 4096 pages of 528 bytes from index 0 become 2 MiB of main data from 0 and the 16
// extra bytes of each page from 0x200000, using 0x300000 as scratch.
void ConvertPagedLayout(DataBuffer& buffer);

} // namespace tqv
