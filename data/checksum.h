#pragma once
#include <cstddef>
#include <cstdint>

namespace tqv {

// The program's own 16-bit check value over bytes[first..last] (inclusive): one
// right shift per byte, XOR 0x4A12 when the bit shifted out was set. 0 when last is
// below first or first exceeds 0xFFFFFF.
uint16_t PacketCrc(const uint8_t* bytes, uint32_t first, uint32_t last);

// PacketCrc(bytes, first, last) after the n bytes from address at changed from before to
// after, made from crc, its value before: a few steps per changed byte, however long the
// range. Changed bytes outside [first..last] do not count.
uint16_t PacketCrcPatch(uint16_t crc, uint32_t first, uint32_t last, uint32_t at, const uint8_t* before,
                        const uint8_t* after, size_t n);

// The 32-bit wrapping byte sum over bytes[first..last] (inclusive); 0 when last is
// below first.
uint32_t AccSum32(const uint8_t* bytes, uint32_t first, uint32_t last);

} // namespace tqv
