#pragma once
// The frame and packet codec: pure functions over caller-owned buffers. No input makes
// any of them read or write outside the buffers they are given.
//
// A frame is 0xC0, the escaped packet, 0xC0 (plus five 0xFF bytes after frames the
// host sends). A packet is an 8-byte header (Command, Argument u16 LE, Qualifier,
// FamilyCode, VariantCode, PayloadLength u16 LE), the payload and a 16-bit PacketCrc.

#include "link/protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tqv {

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
