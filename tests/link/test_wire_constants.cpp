// The wire's numbers written out once more, as the programmer expects them. The host,
// the simulated programmer and the other tests all take their codes from
// link/protocol.h, so a wrong value there passes every exchange between them and fails
// only against a real programmer. These literals are the independent copy: a change
// to a number on the wire has to be made here too, on purpose.

#include "core/chip_class.h"
#include "link/channel.h"
#include "link/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tqv {
namespace {

// Holds a set of named numbers and byte strings from the link headers to literals typed in here,
// so a changed value fails by name. Numeric tests build a table of rows; each row carries the
// constant's spelling, its value as compiled and the literal, and one shared loop compares them.
// Byte arrays are compared whole as vectors instead, and the success check runs through every
// possible status byte. The tests share no state and open no link, so they can run in any order. A
// constant is covered only once it has a row.
struct Pinned {
    // Points at the string literal the macro makes from the constant's spelling, so the row owns
    // nothing and the pointer stays valid.
    const char* name;
    // Sixty-four bits, so that codes and sizes share one row type without losing high bits:
    // 0x200000 kept in one byte would become 0.
    uint64_t value; // as the header has it
    uint64_t wire;  // as the programmer expects it
};

Pinned Pin(const char* name, uint64_t value, uint64_t wire) {
    return {name, value, wire};
}

// The name is spelled once, so a row cannot check one constant under another's name.
#define PIN(constant, literal) Pin(#constant, static_cast<uint64_t>(constant), literal)

// Uses EXPECT, not ASSERT, so a mismatch doesn't end the loop and one run reports every wrong row
// of a table, each with its name.
void ExpectPinned(std::initializer_list<Pinned> rows) {
    for (const Pinned& row : rows)
        EXPECT_EQ(row.value, row.wire) << row.name;
}

TEST(WireConstants, RequestCodes) {
    ExpectPinned({
        PIN(CmdConfig, 0x53),
        PIN(CmdBlockDownload, 0x55),
        PIN(CmdStreamDownload, 0x59),
        PIN(CmdBurnEnd, 0x86),
        PIN(CmdDownloadEnd, 0x8A),
        PIN(CmdChipOp, 0x93),
        PIN(CmdProgramBlock, 0x95),
        PIN(CmdStreamProgram, 0x96),
        PIN(CmdStreamRead, 0x9A),
        PIN(CmdReadBlock, 0x9B),
        PIN(CmdFirmwareBlock, 0xB7),
        PIN(CmdInfo, 0xFD),
    });
}

TEST(WireConstants, ChipOperations) {
    ExpectPinned({
        PIN(OpErase, 0x03),
        PIN(OpVerify, 0x33),
        PIN(OpBlankCheck, 0x35),
        PIN(OpReadId, 0x60),
        PIN(OpWriteAddress, 0xA9),
    });
}

TEST(WireConstants, DecodeResults) {
    ExpectPinned({
        PIN(DecodeOk, 0x00),
        PIN(DecodeIncomplete, 0x20),
        PIN(DecodeBad, 0x2A),
    });
}

TEST(WireConstants, ResponseStatuses) {
    ExpectPinned({
        PIN(StatusOk, 0x00),
        PIN(StatusAck, 0x06),
        PIN(StatusNotBlank, 0x15),
        PIN(StatusPacketData, 0x20),
        PIN(CrcError, 0x23),
        PIN(StatusUnknownCommand, 0x25),
        PIN(StatusFlashMemory, 0x2C),
        PIN(StatusWriteFlash, 0x2D),
        PIN(StatusDataVerify, 0x31),
        PIN(StatusCheckSum, 0x34),
        PIN(StatusChipUnmatched, 0x36),
        PIN(StatusMakerUnmatched, 0x38),
        PIN(StatusCommandTimeOut, 0x40),
        PIN(StatusWaitTimeOut, 0x43),
        PIN(StatusCommandError, 0x45),
        PIN(StatusInterface, 0x60),
    });
}

TEST(WireConstants, OnlyZeroAndSixAreSuccess) {
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would never end. Near misses count too: 0x20 must come back false.
    for (unsigned status = 0; status <= 0xFF; ++status)
        EXPECT_EQ(IsSuccess(static_cast<uint8_t>(status)), status == 0x00 || status == 0x06) << status;
}

TEST(WireConstants, ChannelStates) {
    ExpectPinned({
        PIN(StReadBlock, 0),
        PIN(StConfig, 3),
        PIN(StBlockDownload, 5),
        PIN(StStreamDownload, 7),
        PIN(StBlankCheck, 16),
        PIN(StErase, 19),
        PIN(StProgramBlock, 21),
        PIN(StStreamProgram, 23),
        PIN(StVerify, 25),
        PIN(StStreamRead, 32),
        PIN(StWriteAddress, 42),
        PIN(StReadId, 48),
        PIN(StFirmware, 160),
        PIN(StIdle, 240),
    });
}

TEST(WireConstants, ProgressPhases) {
    ExpectPinned({
        PIN(PhaseInitial, 0x10),
        PIN(PhaseBlankCheck, 0x20),
        PIN(PhaseErase, 0x30),
        PIN(PhaseProgram, 0x40),
        PIN(PhaseProgramBusy, 0x48),
        PIN(PhaseEepProgram, 0x50),
        PIN(PhaseVerify, 0x70),
        PIN(PhaseVerifyCount, 0x78),
        PIN(PhaseEepVerify, 0x80),
        PIN(PhaseConfigProgram, 0xA0),
        PIN(PhaseComplete, 0xF0),
        PIN(InfoPacketSize, 8),
    });
}

TEST(WireConstants, QualifiersArgumentsAndMarks) {
    // The Marker row reads the member from a value-initialized SettingsBlock, so it pins what a
    // new block holds before anyone fills it.
    ExpectPinned({
        PIN(QualifierPlain, 0x00),
        PIN(QualifierWide, 0x20),
        PIN(ConfigArgumentLargeFlash, 0x0100),
        PIN(OptionByteLargeFlash, 0x40),
        PIN(PagedFlashFamily, 32),
        PIN(SettingsBlock{}.Marker, 0x20),
        PIN(StreamConstantChannel1, 0x4920),
        PIN(StreamConstantChannel2, 0x30C0),
        PIN(EndPayloadLength, 2),
    });
}

TEST(WireConstants, SizesAndOffsets) {
    // The frame sizes are spelled from literals, not from LargestRequest or LargestResponse, so an
    // error in those can't slip into the expected side. The rows also fit together: 8 paged
    // records of 528 bytes make 4224, 48 more make 4272, and with 8 header and 2 CRC bytes that is
    // 4282, the largest request.
    ExpectPinned({
        PIN(PacketHeaderSize, 8),
        PIN(PacketCrcSize, 2),
        PIN(LargestRequest, 4282),
        PIN(LargestResponse, 4234),
        PIN(LargestResponseFrame, 2 * 4234 + 2),
        PIN(PacketBufferSize, 8192),
        PIN(OutFrameSize, 2 * 4282 + 7),
        PIN(IdentTextOffset, 24),
        PIN(SettingsBlockSize, 48),
        PIN(ConfigPayloadSize, 260),
        PIN(ConfigSettingsOffset, 4),
        PIN(ConfigReservedOffset, 249),
        PIN(ConfigCrcOffset, 256),
        PIN(ConfigSumOffset, 258),
        PIN(StreamStartShortSize, 16),
        PIN(StreamStartSize, 64),
        PIN(StreamSizeOffset, 48),
        PIN(BlockBytes, 4096),
        PIN(ProgramBlockPayload, 4144),
        PIN(PagedRecordBytes, 528),
        PIN(PagedProgramBlockPayload, 4272),
        PIN(PagedReadBlockPayload, 4224),
        PIN(SpareAreaBase, 0x200000),
        PIN(WriteAddressHeader, 52),
        PIN(StreamBlockSize, 65536),
        PIN(StreamChunkSize, 32768),
        PIN(StreamBlockKiB, 64),
        PIN(StreamChunkKiB, 32),
        PIN(FirmwareBlockPayload, 2048),
    });
}

TEST(WireConstants, SettingsBlockOffsets) {
    namespace o = settings_offset;
    // Moving one field shifts those after it, so each offset has its own row. The last, 44, leaves
    // 4 bytes before the block's size of 48.
    ExpectPinned({
        PIN(o::OptionByte, 1),     PIN(o::I2cAddrMode, 2),    PIN(o::Marker, 3),
        PIN(o::FamilyCode, 4),     PIN(o::VariantCode, 5),    PIN(o::Filler6, 6),
        PIN(o::AutoDetectCode, 7), PIN(o::PageSize, 8),       PIN(o::Filler10, 10),
        PIN(o::FlashClass, 12),    PIN(o::EraseTime, 14),     PIN(o::ChipSize, 16),
        PIN(o::SizeKiB, 20),       PIN(o::DeviceAddress, 22), PIN(o::OperationFlags, 23),
        PIN(o::OptionFlags, 24),   PIN(o::ClockCode, 25),     PIN(o::ChipCrc16, 26),
        PIN(o::ChipAcc16, 28),     PIN(o::IdByte1, 30),       PIN(o::IdByte2, 31),
        PIN(o::StatusBytes, 32),   PIN(o::EepromProtect, 40), PIN(o::SettingsReserved, 41),
        PIN(o::ChipAcc32, 44),
    });
}

using Bytes = std::vector<uint8_t>;

// Copies into a vector so that length is compared as well as content; a std::array on the expected
// side would fill missing bytes with zeros.
template <size_t N> Bytes AsBytes(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

TEST(WireConstants, SignaturesAndTheIdentificationQuery) {
    // The parentheses around Bytes{...} are needed: without them the preprocessor would split the
    // list at its commas into extra macro arguments.
    EXPECT_EQ(AsBytes(IdentifyQuery), (Bytes{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(AsBytes(EndSignature), (Bytes{0x52, 0x45, 0x53, 0x54, 0xA8}));
    EXPECT_EQ(AsBytes(ConfigSignature), (Bytes{0x4E, 0x44, 0x52, 0x4B}));
}

} // namespace
} // namespace tqv
