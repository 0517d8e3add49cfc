#pragma once
#include <cstdint>

namespace tqv {

// The program's own 16-bit check value over bytes[first..last] (inclusive): one
// right shift per byte, XOR 0x4A12 when the bit shifted out was set. 0 when last is
// below first or first exceeds 0xFFFFFF.
uint16_t PacketCrc(const uint8_t* bytes, uint32_t first, uint32_t last);

// The 32-bit wrapping byte sum over bytes[first..last] (inclusive); 0 when last is
// below first.
uint32_t AccSum32(const uint8_t* bytes, uint32_t first, uint32_t last);

} // namespace tqv
