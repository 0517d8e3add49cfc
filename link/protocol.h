#pragma once
// The wire format of the programmer link, written down once: request, operation and
// status codes, the channel states and progress phases, the layout of the 48-byte
// settings block, and the little-endian byte helpers. The host's requests and response
// handling, the simulated programmer, the tests, the benchmarks and the fuzz targets all
// use this one copy; a change to the protocol is made here.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tqv {

// ---- little-endian helpers -------------------------------------------------------------
inline void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return GetU16(p) | (static_cast<uint32_t>(GetU16(p + 2)) << 16);
}

// ---- packets ---------------------------------------------------------------------------
// Header: Command, Argument (u16), Qualifier, FamilyCode, VariantCode, PayloadLength (u16).
inline constexpr size_t PacketHeaderSize = 8;
inline constexpr size_t PacketCrcSize = 2;
inline constexpr size_t LargestRequest = 4282;  // program block of a 528-byte-page chip
inline constexpr size_t LargestResponse = 4234; // read block of such a chip
// A frame of the largest answer with every byte escaped, both delimiters included.
inline constexpr size_t LargestResponseFrame = 2 * LargestResponse + 2;

// Request codes (byte 0 of a request); a response echoes its request's header.
enum Command : uint8_t {
    CmdConfig = 0x53,
    CmdBlockDownload = 0x55,
    CmdStreamDownload = 0x59,
    CmdBurnEnd = 0x86,
    CmdDownloadEnd = 0x8A,
    CmdChipOp = 0x93,
    CmdProgramBlock = 0x95,
    CmdStreamProgram = 0x96,
    CmdStreamRead = 0x9A,
    CmdReadBlock = 0x9B,
    CmdFirmwareBlock = 0xB7,
    CmdInfo = 0xFD, // a progress packet from the programmer
};

// Sub-operations of CmdChipOp, in its Argument.
enum ChipOperation : uint16_t {
    OpErase = 0x03,
    OpVerify = 0x33,
    OpBlankCheck = 0x35,
    OpReadId = 0x60,
    OpWriteAddress = 0xA9,
};

// Results of DecodeFrame.
enum DecodeResult : uint8_t {
    DecodeOk = 0x00,
    DecodeIncomplete = 0x20,
    DecodeBad = 0x2A,
};

// Response status bytes (payload byte 0 of a status response) and the host's own codes
// in the same space.
enum ResponseStatus : uint8_t {
    StatusOk = 0x00,
    StatusAck = 0x06,
    StatusNotBlank = 0x15,
    StatusPacketData = 0x20,
    CrcError = 0x23, // the check value does not match
    StatusUnknownCommand = 0x25,
    StatusFlashMemory = 0x2C,
    StatusWriteFlash = 0x2D,
    StatusDataVerify = 0x31, // also the host's verdict on a wrong stream-block sum
    StatusCheckSum = 0x34,
    StatusChipUnmatched = 0x36,
    StatusMakerUnmatched = 0x38,
    StatusCommandTimeOut = 0x40,
    StatusWaitTimeOut = 0x43,
    StatusCommandError = 0x45,
    StatusInterface = 0x60,
};
inline constexpr bool IsSuccess(uint8_t status) {
    return status == StatusOk || status == StatusAck;
}

// The response a channel awaits (ProgrammerChannel::StateCode).
enum ChannelState : uint8_t {
    StReadBlock = 0,
    StConfig = 3,
    StBlockDownload = 5,
    StStreamDownload = 7,
    StBlankCheck = 16,
    StErase = 19,
    StProgramBlock = 21,
    StStreamProgram = 23,
    StVerify = 25,
    StStreamRead = 32,
    StWriteAddress = 42,
    StReadId = 48,
    StFirmware = 160,
    StIdle = 240,
};
// From StBlankCheck on, the awaited answer concerns the chip, not the programmer.
inline constexpr bool IsChipState(uint8_t state) {
    return state >= StBlankCheck;
}

// Progress phases of an InfoPacket (byte 1).
enum ProgressPhase : uint8_t {
    PhaseInitial = 0x10,
    PhaseBlankCheck = 0x20,
    PhaseErase = 0x30,
    PhaseProgram = 0x40,
    PhaseProgramBusy = 0x48,
    PhaseEepProgram = 0x50,
    PhaseVerify = 0x70,
    PhaseVerifyCount = 0x78,
    PhaseEepVerify = 0x80,
    PhaseConfigProgram = 0xA0,
    PhaseComplete = 0xF0,
};
inline constexpr size_t InfoPacketSize = 8;

// The identification query, written raw (no escaping, no check value), and the
// signature that opens its reply.
inline constexpr std::array<uint8_t, 10> IdentifyQuery = {0xC0, 0xA3, 0xA5, 0x35, 0xC0,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr size_t IdentTextOffset = 24;

// ---- request layouts -------------------------------------------------------------------
inline constexpr uint8_t QualifierPlain = 0x00;
inline constexpr uint8_t QualifierWide = 0x20; // CmdConfig, CmdStreamProgram, CmdStreamRead
inline constexpr uint16_t ConfigArgumentLargeFlash = 0x0100;
inline constexpr std::array<uint8_t, 5> EndSignature = {0x52, 0x45, 0x53, 0x54, 0xA8}; // "REST", 0xA8
inline constexpr uint16_t EndPayloadLength = 2;

inline constexpr size_t SettingsBlockSize = 48;
inline constexpr size_t ConfigPayloadSize = 260;
inline constexpr std::array<uint8_t, 4> ConfigSignature = {'N', 'D', 'R', 'K'};
inline constexpr size_t ConfigSettingsOffset = 4;   // the settings block inside ConfigPayload
inline constexpr size_t ConfigChipNameOffset = 84;  // the chip's name, zero-filled ...
inline constexpr size_t ConfigChipNameSize = 16;    // ... to this width
inline constexpr size_t ConfigReservedOffset = 249; // zero up to the inner check values
inline constexpr size_t ConfigCrcOffset = 256;      // PacketCrc over the 256 bytes before it
inline constexpr size_t ConfigSumOffset = 258;      // 16-bit sum of the 258 bytes before it
inline constexpr size_t StreamStartShortSize = 16;
inline constexpr size_t StreamStartSize = 64; // settings block and size block
inline constexpr size_t StreamSizeOffset = 48;
inline constexpr uint16_t StreamConstantChannel1 = 0x4920;
inline constexpr uint16_t StreamConstantChannel2 = 0x30C0;
inline constexpr size_t BlockBytes = 4096;
inline constexpr size_t ProgramBlockPayload = SettingsBlockSize + BlockBytes; // 4144
inline constexpr size_t PagedRecordBytes = 528;                               // 512 data + 16 spare
inline constexpr size_t PagedProgramBlockPayload = SettingsBlockSize + 8 * PagedRecordBytes; // 4272
inline constexpr size_t PagedReadBlockPayload = 8 * PagedRecordBytes;                        // 4224
inline constexpr uint32_t SpareAreaBase = 0x200000;
inline constexpr size_t WriteAddressHeader = SettingsBlockSize + 4; // address and length
inline constexpr size_t StreamBlockSize = 65536;
inline constexpr size_t StreamChunkSize = 32768;
inline constexpr uint32_t StreamChunkKiB = 32;
inline constexpr uint32_t StreamBlockKiB = 64;
inline constexpr size_t FirmwareBlockPayload = 2048;

// The settings block that opens most request payloads, field by field.
struct SettingsBlock {
    uint8_t OptionByte = 0;
    uint8_t I2cAddrMode = 0;
    uint8_t Marker = 0x20;
    uint8_t FamilyCode = 0;
    uint8_t VariantCode = 0;
    uint8_t Filler6 = 0; // random
    uint8_t AutoDetectCode = 0;
    uint16_t PageSize = 0;
    uint16_t Filler10 = 0; // random: two bytes in requests, one 16-bit value in the configuration
    uint8_t FlashClass = 0;
    uint16_t EraseTime = 0;
    uint32_t ChipSize = 0;
    uint16_t SizeKiB = 0;
    uint8_t DeviceAddress = 0;
    uint8_t OperationFlags = 0;
    uint8_t OptionFlags = 0;
    uint8_t ClockCode = 0;
    uint16_t ChipCrc16 = 0;
    uint16_t ChipAcc16 = 0;
    uint8_t IdByte1 = 0;
    uint8_t IdByte2 = 0;
    std::array<uint8_t, 8> StatusBytes{};
    uint8_t EepromProtect = 0;
    uint8_t SettingsReserved = 0;
    uint32_t ChipAcc32 = 0;

    bool operator==(const SettingsBlock&) const = default;
};

// Byte offsets of the settings block's fields.
namespace settings_offset {
inline constexpr size_t OptionByte = 1;
inline constexpr size_t I2cAddrMode = 2;
inline constexpr size_t Marker = 3;
inline constexpr size_t FamilyCode = 4;
inline constexpr size_t VariantCode = 5;
inline constexpr size_t Filler6 = 6;
inline constexpr size_t AutoDetectCode = 7;
inline constexpr size_t PageSize = 8;
inline constexpr size_t Filler10 = 10;
inline constexpr size_t FlashClass = 12;
inline constexpr size_t EraseTime = 14;
inline constexpr size_t ChipSize = 16;
inline constexpr size_t SizeKiB = 20;
inline constexpr size_t DeviceAddress = 22;
inline constexpr size_t OperationFlags = 23;
inline constexpr size_t OptionFlags = 24;
inline constexpr size_t ClockCode = 25;
inline constexpr size_t ChipCrc16 = 26;
inline constexpr size_t ChipAcc16 = 28;
inline constexpr size_t IdByte1 = 30;
inline constexpr size_t IdByte2 = 31;
inline constexpr size_t StatusBytes = 32;
inline constexpr size_t EepromProtect = 40;
inline constexpr size_t SettingsReserved = 41;
inline constexpr size_t ChipAcc32 = 44;
} // namespace settings_offset

// ---- field offsets of the other fixed layouts ------------------------------------------
// Byte offsets from the layout's first byte, for code that reads or writes a field by
// hand (the simulated programmer above all).

// The bytes of the settings block that are always zero.
inline constexpr std::array<size_t, 4> SettingsZeroOffsets = {0, 13, 42, 43};

namespace header_offset { // a packet's header
inline constexpr size_t Command = 0;
inline constexpr size_t Argument = 1; // u16
inline constexpr size_t Qualifier = 3;
inline constexpr size_t FamilyCode = 4;
inline constexpr size_t VariantCode = 5;
inline constexpr size_t PayloadLength = 6; // u16
// A firmware block carries its block number, the block count and its marker in the
// qualifier, family and variant places; its Argument is the block's address.
inline constexpr size_t FirmwareBlockNumber = Qualifier;
inline constexpr size_t FirmwareBlockCount = FamilyCode;
inline constexpr size_t FirmwareMarker = VariantCode;
// An end request carries EndSignature in place of the argument, qualifier and chip.
inline constexpr size_t EndSignatureAt = Argument;
} // namespace header_offset

// The short stream start's payload: block count, zeros, the channel constant, zeros.
namespace stream_start_offset {
inline constexpr size_t Blocks = 0;   // u16
inline constexpr size_t Constant = 6; // u16: StreamConstantChannel1 or StreamConstantChannel2
} // namespace stream_start_offset

// A write at address: the settings block, the address (u16), the byte count (u16), the bytes.
inline constexpr size_t WriteAddressAddressOffset = SettingsBlockSize;
inline constexpr size_t WriteAddressCountOffset = SettingsBlockSize + 2;

// The identification reply opens with the query's three signature bytes, then the text
// length less one, zeros, and the text from IdentTextOffset.
inline constexpr size_t IdentSignatureSize = 3;

// Writes the 48 bytes at b (offsets 0, 13, 42 and 43 are zero).
void EncodeSettingsBlock(uint8_t* b, const SettingsBlock& s);
SettingsBlock ParseSettingsBlock(const uint8_t* b);

} // namespace tqv
