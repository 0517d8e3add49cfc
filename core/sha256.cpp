/*
 * Digests a byte stream fed in pieces. Update tops up a partly filled 64-byte block, sends whole
 * blocks to Blocks and keeps the remainder in pending_; Blocks takes either the processor's rounds
 * or the portable Block, and both work on h_. Final pads through Update itself and so changes the
 * state: one object gives one digest, and nothing may be fed to it afterwards.
 */
#include "core/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tqv {

namespace {

constexpr std::array<uint32_t, 64> K{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

#if defined(__x86_64__)

// The processor's own SHA-256 rounds: about eight times the portable loop, which makes
// the digest of a large image at the end of its first burn a matter of milliseconds.
bool HasShaRounds() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // These bits are taken before the next query, which overwrites c.
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && ((b >> 29) & 1);
}

// The target attribute allows these instructions in this function alone, so it may run only after
// HasShaRounds has said yes.
__attribute__((target("sha,sse4.1,ssse3"))) void ShaRoundsBlocks(uint32_t* h, const uint8_t* p, size_t blocks) {
    // Words are big-endian in the message.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The instructions keep the state as (A,B,E,F) and (C,D,G,H), A in the top lane.
    const __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    // Read from the top lane, abcd now holds C,D,A,B and efgh holds E,F,G,H; joining A,B to E,F
    // and C,D to G,H gives the two registers the rounds expect.
    __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);
    for (; blocks > 0; --blocks, p += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w[4]; // the last sixteen words of the schedule, four to a register
        for (size_t g = 0; g < 16; ++g) {
            __m128i& words = w[g % 4];
            if (g < 4) {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), swap);
            } else {
                // At this point words still holds the four words sixteen back. The sum adds those
                // seven back, and msg2 the part that depends on the two before, as w[i - 16] + s0
                // + w[i - 7] + s1 does in Block.
                __m128i next = _mm_sha256msg1_epu32(words, w[(g + 1) % 4]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[(g + 3) % 4], w[(g + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(next, w[(g + 3) % 4]);
            }
            __m128i k = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(K.data() + 4 * g)));
            // Two rounds turn the old abef into the next cdgh, so the new state lands in the other
            // variable; the second pair of rounds puts the names right again.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
            k = _mm_shuffle_epi32(k, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

} // namespace

Sha256::Sha256(bool portableRounds)
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      portable_(portableRounds) {}

void Sha256::Blocks(const uint8_t* p, size_t blocks) {
#if defined(__x86_64__)
    // The processor is asked once, at the first call, and the answer is kept.
    static const bool shaRounds = HasShaRounds();
    if (shaRounds && !portable_) {
        ShaRoundsBlocks(h_.data(), p, blocks);
        return;
    }
#endif
    for (; blocks > 0; --blocks, p += 64)
        Block(p);
}

void Sha256::Block(const uint8_t* p) {
    std::array<uint32_t, 64> w;
    for (size_t i = 0; i < 16; ++i)
        w[i] = uint32_t{p[4 * i]} << 24 | uint32_t{p[4 * i + 1]} << 16 | uint32_t{p[4 * i + 2]} << 8 |
               uint32_t{p[4 * i + 3]};
    for (size_t i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (size_t i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
}

void Sha256::Update(const uint8_t* data, size_t size) {
    total_ += size;
    if (pendingSize_ > 0) {
        // With 60 bytes pending and 10 arriving, 4 complete the block and 6 go on to the code
        // below.
        const size_t take = std::min(size, 64 - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, data, take);
        pendingSize_ += take;
        data += take;
        size -= take;
        // Returning here keeps the bytes just copied: the last line would set pendingSize_ to the
        // 0 left in size.
        if (pendingSize_ < 64) return;
        Blocks(pending_.data(), 1);
        pendingSize_ = 0;
    }
    Blocks(data, size / 64);
    data += size / 64 * 64;
    size %= 64;
    if (size > 0) std::memcpy(pending_.data(), data, size);
    pendingSize_ = size;
}

std::array<uint8_t, 32> Sha256::Final() {
    // Taken before the padding, because Update counts the padding bytes in total_ too.
    const uint64_t bits = total_ * 8;
    const uint8_t one = 0x80;
    Update(&one, 1);
    const uint8_t zero = 0;
    // A 3-byte message stands at 4 after the 0x80 and takes 52 zeros; a 60-byte one stands at 61,
    // so the zeros finish that block and fill 56 bytes of another. The eight length bytes then end
    // the block exactly.
    while (pendingSize_ != 56)
        Update(&zero, 1);
    std::array<uint8_t, 8> length;
    for (size_t i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Update(length.data(), length.size());
    std::array<uint8_t, 32> out;
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(h_[i] >> (24 - 8 * j));
    return out;
}

std::string DigestHex(const std::array<uint8_t, 32>& digest) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        hex += Digits[b >> 4];
        hex += Digits[b & 15];
    }
    return hex;
}

std::string Sha256Hex(const uint8_t* data, size_t size) {
    Sha256 s;
    s.Update(data, size);
    return DigestHex(s.Final());
}

} // namespace tqv
