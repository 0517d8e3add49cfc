#pragma once
// The frame and packet codec: pure functions over caller-owned buffers. No input makes
// any of them read or write outside the buffers they are given.
//
// A frame is 0xC0, the escaped packet, 0xC0 (plus five 0xFF bytes after frames the
// host sends). A packet is an 8-byte header (Command, Argument u16 LE, Qualifier,
// FamilyCode, VariantCode, PayloadLength u16 LE), the payload and a 16-bit PacketCrc.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tqv {

inline constexpr uint8_t DecodeOk = 0x00;
inline constexpr uint8_t DecodeIncomplete = 0x20;
inline constexpr uint8_t DecodeBad = 0x2A;
inline constexpr uint8_t CrcError = 0x23;
inline constexpr uint8_t StatusAck = 0x06;
inline constexpr uint8_t StatusNotBlank = 0x15;
inline constexpr uint8_t CmdInfo = 0xFD;

inline constexpr size_t PacketHeaderSize = 8;
inline constexpr size_t LargestRequest = 4282;  // program block of a 528-byte-page chip
inline constexpr size_t LargestResponse = 4234; // read block of such a chip

// The identification query, written raw (no escaping, no check value).
inline constexpr std::array<uint8_t, 10> IdentifyQuery = {0xC0, 0xA3, 0xA5, 0x35, 0xC0,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Encodes count packet bytes (count >= 1) as a frame with its five-byte trailer into
// out. Returns the number of bytes written, or 0 when count is 0 or out (capacity bytes)
// is too small for the worst case of this packet, 2 * count + 7.
size_t EncodeFrame(const uint8_t* packet, size_t count, uint8_t* out, size_t capacity);

// Decodes the first frame of input[0..inputLength). Returns DecodeOk, DecodeIncomplete
// or DecodeBad. On DecodeOk (and on DecodeBad for a short packet) decodedLength is the
// number of unescaped bytes written to packetOut, and the input is consumed up to and
// including the closing 0xC0 (what follows moves to the front, inputLength shrinks). On
// a bad escape decodedLength is 0 and the input is consumed through the offending byte.
// On DecodeIncomplete nothing is consumed and decodedLength is unchanged. Unescaped
// bytes beyond packetCapacity are not stored: such a frame decodes as DecodeBad.
uint8_t DecodeFrame(uint8_t* input, size_t& inputLength, uint8_t* packetOut, size_t packetCapacity,
                    size_t& decodedLength);

// The status of a decoded packet of decodedLength bytes: CrcError when the check value
// in its last two bytes does not match, else the status byte at offset 8 for
// PayloadLength <= 2, else 0. The check value is found from decodedLength, never from
// PayloadLength. A packet shorter than its header and check value (10 bytes) has no
// status byte to give and counts as CrcError.
uint8_t CheckPacket(const uint8_t* packet, size_t decodedLength);

// 15 when packet is not an identification reply; 0 when its text (from offset) starts
// with expected, which then receives the whole text; another non-zero value otherwise.
int MatchIdentText(const uint8_t* packet, size_t packetLength, std::string& expected, size_t offset);

// A decoded packet starting with 0xFD is a progress packet; it is valid when its first
// eight bytes add up to 0 modulo 256.
bool IsInfoPacket(const uint8_t* packet, size_t length);
bool InfoPacketValid(const uint8_t* packet, size_t length);

} // namespace tqv
