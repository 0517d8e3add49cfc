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
#include <string>
#include <string_view>

namespace tqv {

// What the record parsers return. A non-zero result ends a load at that line.
enum class RecordResult : uint8_t {
    Accepted = 0,
    NoStartMark = 1,   // the line does not start with the record mark (empty lines too)
    AddressField = 3,  // segment or linear address record with a non-zero address field
    Checksum = 4,      // checksum mismatch, or a line too short for its own fields
    RecordType = 5,    // a record type the format does not know
    OutsideBuffer = 6, // data that would not lie inside the buffer; nothing stored
    NotHexDigit = 7,   // TI-TXT: a character that is neither a hexadecimal digit nor a space
};

// Where a text reader stopped before the end of its file, and why. line counts from 1;
// 0 means the reader read on to the end (or to its end record).
struct ReadStop {
    uint32_t line = 0;
    RecordResult reason = RecordResult::Accepted;
};

// "A"-"Z" give code - 55, "a"-"z" code - 87, anything else code - 48, modulo 256: a
// non-hex character gives some byte value instead of an error.
uint8_t HexDigitValue(char ch);
uint8_t HexByteValue(char hi, char lo);

// One Intel HEX line (no line end). base, end and start are the reader's running
// extended address, highest and lowest data address.
RecordResult ParseIntelHexRecord(std::string_view line, DataBuffer& buffer, uint32_t& base, uint32_t& end,
                                 uint32_t& start, uint32_t& accSum);

// One Motorola S-record line: S1/S2/S3 data, S0 and S5-S9 accepted and skipped.
// start and end are the lowest and highest stored addresses.
RecordResult ParseSRecord(std::string_view line, DataBuffer& buffer, uint32_t& end, uint32_t& start,
                          uint32_t& accSum);

// Whole-text readers. They set load.FileStartAddress/FileEndAddress and add to
// load.FileAccSum. Blank lines at the very end of a text stop nothing: they lose no data.
ReadStop ReadIntelHexText(std::string_view text, DataBuffer& buffer, LoadState& load);
ReadStop ReadTiTxtText(std::string_view text, DataBuffer& buffer, LoadState& load);
ReadStop ReadSRecordText(std::string_view text, DataBuffer& buffer, LoadState& load);

// File readers. A text file that cannot be opened or read throws FileError with the
// system's reason; what was stored before a read failure stays.
ReadStop ReadIntelHex(const std::string& path, DataBuffer& buffer, LoadState& load);
ReadStop ReadTiTxtFile(const std::string& path, DataBuffer& buffer, LoadState& load);
ReadStop ReadSRecordFile(const std::string& path, DataBuffer& buffer, LoadState& load);
// end: on entry the capacity limit minus one, on return the highest index stored
// (0xFFFFFFFF for an empty file). Open and read failures show "Read File Data Error!".
// Returns the file's size in bytes (0 when it cannot be opened).
uint64_t ReadBinaryFile(const Env& env, const std::string& path, DataBuffer& buffer, LoadState& load,
                        uint32_t& end);

enum class DataFileKind { Binary, IntelHex, TiTxt, SRecord };
// By the extension, case-insensitive: .HEX, .TXT, the S-record ones (every pattern the
// load dialog offers for them among them); all else binary.
DataFileKind KindOfPath(const std::string& path);

// Resets the load state's file fields and the working range from the chip, and runs
// the reader that the extension chooses. A text file that stops on a bad line, a record
// file without data (which also clears load.DataLoaded) and a binary file larger than
// the chip are each told in the log and a message box.
void LoadDataFile(const Env& env, const std::string& path, DataBuffer& buffer, LoadState& load,
                  ChipProfile& chip);

// 4096 pages of 528 bytes from index 0 become 2 MiB of main data from 0 and the 16
// extra bytes of each page from 0x200000, using 0x300000 as scratch.
void ConvertPagedLayout(DataBuffer& buffer);

} // namespace tqv
