#include "data/checksum.h"

namespace tqv {

uint16_t PacketCrc(const uint8_t* bytes, uint32_t first, uint32_t last) {
    if (first > 0xFFFFFF || last < first) return 0;
    uint32_t crc = 0;
    for (uint64_t i = first; i <= last; ++i) {
        const uint32_t carry = crc & 1u;
        crc = (crc >> 1) ^ bytes[i] ^ (carry ? 0x4A12u : 0u);
        crc &= 0xFFFFu;
    }
    return static_cast<uint16_t>(crc);
}

uint32_t AccSum32(const uint8_t* bytes, uint32_t first, uint32_t last) {
    if (last < first) return 0;
    uint32_t sum = 0;
    for (uint64_t i = first; i <= last; ++i) sum += bytes[i];
    return sum;
}

} // namespace tqv
