#include "data/checksum.h"

#include <array>
#include <cstddef>

namespace tqv {

namespace {

constexpr uint32_t Poly = 0x4A12u;

// One step of the check value with a zero byte: the linear map M of the state.
constexpr uint16_t Step(uint32_t c) { return static_cast<uint16_t>((c >> 1) ^ ((c & 1u) ? Poly : 0u)); }

constexpr uint16_t StepN(uint32_t c, int n) {
    for (int i = 0; i < n; ++i) c = Step(c);
    return static_cast<uint16_t>(c);
}

// The check value is linear over GF(2): after 16 bytes the state is
// M^16(state) ^ M^15(b0) ^ M^14(b1) ^ ... ^ M^1(b14) ^ b15. The tables hold those
// powers of M, so 16 bytes cost 17 lookups instead of 16 dependent steps.
constexpr int Slice = 16;
struct Tables {
    std::array<std::array<uint16_t, 256>, Slice> byte{}; // byte[k][b] = M^k(b)
    std::array<uint16_t, 256> stateLo{};                 // M^16(x)
    std::array<uint16_t, 256> stateHi{};                 // M^16(x << 8)
};

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        for (int k = 0; k < Slice; ++k) t.byte[static_cast<std::size_t>(k)][b] = StepN(b, k);
        t.stateLo[b] = StepN(b, Slice);
        t.stateHi[b] = StepN(b << 8, Slice);
    }
    return t;
}

constexpr Tables T = MakeTables();

} // namespace

uint16_t PacketCrc(const uint8_t* bytes, uint32_t first, uint32_t last) {
    if (first > 0xFFFFFF || last < first) return 0;
    const uint8_t* p = bytes + first;
    uint64_t n = uint64_t{last} - first + 1;
    uint32_t crc = 0;
    for (; n >= Slice; n -= Slice, p += Slice) {
        uint32_t x = T.stateLo[crc & 0xFFu] ^ T.stateHi[crc >> 8];
        x ^= T.byte[15][p[0]] ^ T.byte[14][p[1]] ^ T.byte[13][p[2]] ^ T.byte[12][p[3]];
        x ^= T.byte[11][p[4]] ^ T.byte[10][p[5]] ^ T.byte[9][p[6]] ^ T.byte[8][p[7]];
        x ^= T.byte[7][p[8]] ^ T.byte[6][p[9]] ^ T.byte[5][p[10]] ^ T.byte[4][p[11]];
        x ^= T.byte[3][p[12]] ^ T.byte[2][p[13]] ^ T.byte[1][p[14]] ^ p[15];
        crc = x;
    }
    for (; n > 0; --n, ++p) crc = Step(crc) ^ *p;
    return static_cast<uint16_t>(crc);
}

uint32_t AccSum32(const uint8_t* bytes, uint32_t first, uint32_t last) {
    if (last < first) return 0;
    const uint8_t* p = bytes + first;
    const uint64_t n = uint64_t{last} - first + 1;
    uint32_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum += p[i];
    return sum;
}

} // namespace tqv
