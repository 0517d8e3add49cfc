#include "data/checksum.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TQV_CRC_PLANES 1
#endif

namespace tqv {

namespace {

// The check value is linear over GF(2). One step is c' = M(c) ^ b, where M shifts
// right once and folds the bit shifted out back in with 0x4A12; so
//   crc = XOR over i of M^(n-1-i)(b_i).
// Two ways to compute that quickly follow: tables of powers of M (any machine), and,
// where SIMD is at hand, a bit-serial view of the same sum that needs one table
// lookup per eight data bytes (see PlaneCrc).
constexpr uint32_t Poly = 0x4A12u;

constexpr uint16_t Step(uint32_t c) {
    return static_cast<uint16_t>((c >> 1) ^ ((c & 1u) ? Poly : 0u));
}

constexpr uint16_t StepN(uint32_t c, int n) {
    for (int i = 0; i < n; ++i)
        c = Step(c);
    return static_cast<uint16_t>(c);
}

constexpr int Slice = 16;
struct Tables {
    std::array<std::array<uint16_t, 256>, Slice> byte{}; // byte[k][b] = M^k(b)
    std::array<uint16_t, 256> stateLo{};                 // M^16(x)
    std::array<uint16_t, 256> stateHi{};                 // M^16(x << 8)
    std::array<std::array<uint16_t, 256>, 8> word{};     // word[q][v] = M^(8 * (7 - q))(v)
    std::array<uint16_t, 256> wordLo{};                  // M^64(x)
    std::array<uint16_t, 256> wordHi{};                  // M^64(x << 8)
};

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        for (int k = 0; k < Slice; ++k)
            t.byte[static_cast<std::size_t>(k)][b] = StepN(b, k);
        t.stateLo[b] = StepN(b, Slice);
        t.stateHi[b] = StepN(b << 8, Slice);
        for (int q = 0; q < 8; ++q)
            t.word[static_cast<std::size_t>(q)][b] = StepN(b, 8 * (7 - q));
        t.wordLo[b] = StepN(b, 64);
        t.wordHi[b] = StepN(b << 8, 64);
    }
    return t;
}

constexpr Tables T = MakeTables();

// Sixteen bytes per round: M^16(state) ^ M^15(b0) ^ ... ^ M^1(b14) ^ b15.
uint32_t SlicedCrc(uint32_t crc, const uint8_t* p, uint64_t n) {
    for (; n >= Slice; n -= Slice, p += Slice) {
        uint32_t x = T.stateLo[crc & 0xFFu] ^ T.stateHi[crc >> 8];
        x ^= T.byte[15][p[0]] ^ T.byte[14][p[1]] ^ T.byte[13][p[2]] ^ T.byte[12][p[3]];
        x ^= T.byte[11][p[4]] ^ T.byte[10][p[5]] ^ T.byte[9][p[6]] ^ T.byte[8][p[7]];
        x ^= T.byte[7][p[8]] ^ T.byte[6][p[9]] ^ T.byte[5][p[10]] ^ T.byte[4][p[11]];
        x ^= T.byte[3][p[12]] ^ T.byte[2][p[13]] ^ T.byte[1][p[14]] ^ p[15];
        crc = x;
    }
    for (; n > 0; --n, ++p)
        crc = Step(crc) ^ *p;
    return crc;
}

#ifdef TQV_CRC_PLANES
// Bit j of b_i enters as M^(n-1-i)(1 << j) = M^(n-1-i+7-j)(1 << 7): the whole sum is
// the state of a bit-serial register s' = M(s) ^ (beta << 7) fed with the stream
//   beta_k = XOR over j of bit j of b_(k-j),    k = 0 .. n+6,
// the eight bit planes of the data, plane j delayed by j positions. Eight stream bits
// at a time are s' = M^8(s) ^ byte, and 64 at a time take ten lookups. The stream
// bits come from SIMD: byte k of XOR_j (bytes from k-j, shifted up 7-j) has beta_k
// as its top bit, and a sign mask collects sixteen of them at once.
inline uint64_t Beta16(const uint8_t* q) {
    auto at = [q](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - j)); };
    __m128i acc = _mm_slli_epi16(at(0), 7);
    acc = _mm_xor_si128(acc, _mm_slli_epi16(at(1), 6));
    acc = _mm_xor_si128(acc, _mm_slli_epi16(at(2), 5));
    acc = _mm_xor_si128(acc, _mm_slli_epi16(at(3), 4));
    acc = _mm_xor_si128(acc, _mm_slli_epi16(at(4), 3));
    acc = _mm_xor_si128(acc, _mm_slli_epi16(at(5), 2));
    acc = _mm_xor_si128(acc, _mm_slli_epi16(at(6), 1));
    acc = _mm_xor_si128(acc, at(7));
    return static_cast<uint16_t>(_mm_movemask_epi8(acc));
}

// q - 7 .. q + 63 must be readable.
inline uint64_t Beta64(const uint8_t* q) {
    return Beta16(q) | (Beta16(q + 16) << 16) | (Beta16(q + 32) << 32) | (Beta16(q + 48) << 48);
}

inline void FeedWord(uint32_t& s, uint64_t beta) {
    uint32_t x = T.wordLo[s & 0xFFu] ^ T.wordHi[s >> 8];
    x ^= T.word[0][beta & 0xFF] ^ T.word[1][(beta >> 8) & 0xFF] ^ T.word[2][(beta >> 16) & 0xFF] ^
         T.word[3][(beta >> 24) & 0xFF] ^ T.word[4][(beta >> 32) & 0xFF] ^ T.word[5][(beta >> 40) & 0xFF] ^
         T.word[6][(beta >> 48) & 0xFF] ^ static_cast<uint32_t>(beta >> 56);
    s = x;
}

uint32_t FeedBlocks(uint32_t s, const uint8_t* p, uint64_t blocks) {
    for (uint64_t b = 0; b < blocks; ++b, p += 64)
        FeedWord(s, Beta64(p));
    return s;
}

// The check value of blocks * 64 bytes (blocks >= 1).
uint32_t PlaneCrc(const uint8_t* p, uint64_t blocks) {
    // Before the first byte the stream sees zeros: the first block runs from a copy.
    uint8_t first[8 + 64] = {};
    std::memcpy(first + 8, p, 64);
    uint32_t s = FeedBlocks(0, first + 8, 1);
    s = FeedBlocks(s, p + 64, blocks - 1);
    // The last seven stream bits: beta_(N+m) for m = 0..6 from the last bytes.
    const uint8_t* end = p + 64 * blocks;
    uint32_t tail = 0;
    for (int m = 0; m < 7; ++m) {
        uint32_t bit = 0;
        for (int j = m + 1; j < 8; ++j)
            bit ^= (end[m - j] >> j) & 1u;
        tail |= bit << m;
    }
    return StepN(s, 7) ^ (tail << 1);
}
#endif

// M^k as the images of the sixteen unit vectors, so that powers compose by squaring.
using StepMatrix = std::array<uint16_t, 16>;

uint16_t Apply(const StepMatrix& m, uint32_t v) {
    uint16_t r = 0;
    for (std::size_t b = 0; b < 16; ++b)
        if ((v >> b) & 1u) r = static_cast<uint16_t>(r ^ m[b]);
    return r;
}

StepMatrix After(const StepMatrix& outer, const StepMatrix& inner) {
    StepMatrix r{};
    for (std::size_t j = 0; j < 16; ++j)
        r[j] = Apply(outer, inner[j]);
    return r;
}

uint16_t StepPower(uint32_t v, uint64_t k) {
    StepMatrix base{};
    StepMatrix power{};
    for (std::size_t j = 0; j < 16; ++j) {
        base[j] = Step(1u << j);
        power[j] = static_cast<uint16_t>(1u << j);
    }
    for (; k != 0; k >>= 1) {
        if (k & 1u) power = After(base, power);
        base = After(base, base);
    }
    return Apply(power, v);
}

} // namespace

uint16_t PacketCrcPatch(uint16_t crc, uint32_t first, uint32_t last, uint32_t at, const uint8_t* before,
                        const uint8_t* after, size_t n) {
    // The value PacketCrc gives for such a range is 0 whatever the bytes.
    if (first > 0xFFFFFF || last < first) return crc;
    // Linear: the change is the check value of the difference alone, each differing byte
    // shifted on by the bytes that follow it in the range.
    uint32_t result = crc;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t pos = uint64_t{at} + i;
        if (pos < first || pos > last) continue;
        const uint32_t d = uint32_t{before[i]} ^ after[i];
        if (d != 0) result ^= StepPower(d, last - pos);
    }
    return static_cast<uint16_t>(result);
}

uint16_t PacketCrc(const uint8_t* bytes, uint32_t first, uint32_t last) {
    if (first > 0xFFFFFF || last < first) return 0;
    const uint8_t* p = bytes + first;
    const uint64_t n = uint64_t{last} - first + 1;
#ifdef TQV_CRC_PLANES
    const uint64_t blocks = n / 64;
    const uint32_t crc = blocks ? PlaneCrc(p, blocks) : 0;
    return static_cast<uint16_t>(SlicedCrc(crc, p + blocks * 64, n - blocks * 64));
#else
    return static_cast<uint16_t>(SlicedCrc(0, p, n));
#endif
}

uint32_t AccSum32(const uint8_t* bytes, uint32_t first, uint32_t last) {
    if (last < first) return 0;
    const uint8_t* p = bytes + first;
    const uint64_t n = uint64_t{last} - first + 1;
    // Sixty-four bytes a step, summed in 64-bit lanes: the same value modulo 2^32 as the
    // byte loop, and one bounds check and one coverage edge per step where a sanitized
    // or fuzzing build would put them on every byte.
    uint64_t sum = 0;
    uint64_t i = 0;
#if defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    for (; i + 64 <= n; i += 64) {
        const auto at = [&](int k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * static_cast<size_t>(k)));
        };
        const __m128i ab = _mm_add_epi64(_mm_sad_epu8(at(0), zero), _mm_sad_epu8(at(1), zero));
        const __m128i cd = _mm_add_epi64(_mm_sad_epu8(at(2), zero), _mm_sad_epu8(at(3), zero));
        lanes = _mm_add_epi64(lanes, _mm_add_epi64(ab, cd));
    }
    sum = static_cast<uint64_t>(_mm_cvtsi128_si64(lanes)) +
          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
    for (; i < n; ++i)
        sum += p[i];
    return static_cast<uint32_t>(sum);
}

} // namespace tqv
