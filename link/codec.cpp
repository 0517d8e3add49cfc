#include "link/codec.h"

#include "data/checksum.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tqv {

namespace {

constexpr uint8_t FrameEnd = 0xC0;
constexpr uint8_t FrameEsc = 0xDB;
constexpr uint8_t EscEnd = 0xDC;
constexpr uint8_t EscEsc = 0xDD;
constexpr size_t TrailerSize = 5;

// The bulk of a frame is bytes that are neither delimiter nor escape. The block loops
// below move them a vector at a time, storing each block before looking at it: a
// special byte in it is then handled on the spot and the bytes stored after it are
// written over. They stop where the scalar code must decide (a delimiter, a bad or cut
// escape) or when less than a block of input or output room is left.
struct Run {
    size_t in = 0;
    size_t out = 0;
};
using RunFn = Run (*)(const uint8_t* src, size_t srcLeft, uint8_t* dst, size_t dstLeft);

#if defined(__x86_64__) || defined(__i386__)

#define TQV_BLOCK_LOOPS(NAME, ATTR, VEC, WIDTH, SET1, LOAD, STORE, CMPEQ, OR, MOVEMASK)                      \
    ATTR Run Decode##NAME(const uint8_t* src, size_t srcLeft, uint8_t* dst, size_t dstLeft) {                \
        const VEC end = SET1(static_cast<char>(FrameEnd));                                                   \
        const VEC esc = SET1(static_cast<char>(FrameEsc));                                                   \
        Run r;                                                                                               \
        while (r.in + WIDTH <= srcLeft && r.out + WIDTH <= dstLeft) {                                        \
            const VEC v = LOAD(reinterpret_cast<const VEC*>(src + r.in));                                    \
            STORE(reinterpret_cast<VEC*>(dst + r.out), v);                                                   \
            const unsigned mask = static_cast<unsigned>(MOVEMASK(OR(CMPEQ(v, end), CMPEQ(v, esc))));         \
            if (mask == 0) {                                                                                 \
                r.in += WIDTH;                                                                               \
                r.out += WIDTH;                                                                              \
                continue;                                                                                    \
            }                                                                                                \
            const size_t k = static_cast<size_t>(__builtin_ctz(mask));                                       \
            r.in += k;                                                                                       \
            r.out += k;                                                                                      \
            if (src[r.in] != FrameEsc || r.in + 1 >= srcLeft) return r;                                      \
            const uint8_t next = src[r.in + 1];                                                              \
            if (next != EscEnd && next != EscEsc) return r;                                                  \
            dst[r.out++] = next == EscEnd ? FrameEnd : FrameEsc;                                             \
            r.in += 2;                                                                                       \
        }                                                                                                    \
        return r;                                                                                            \
    }                                                                                                        \
    ATTR Run Encode##NAME(const uint8_t* src, size_t srcLeft, uint8_t* dst, size_t dstLeft) {                \
        const VEC end = SET1(static_cast<char>(FrameEnd));                                                   \
        const VEC esc = SET1(static_cast<char>(FrameEsc));                                                   \
        Run r;                                                                                               \
        while (r.in + WIDTH <= srcLeft && r.out + WIDTH <= dstLeft) {                                        \
            const VEC v = LOAD(reinterpret_cast<const VEC*>(src + r.in));                                    \
            STORE(reinterpret_cast<VEC*>(dst + r.out), v);                                                   \
            const unsigned mask = static_cast<unsigned>(MOVEMASK(OR(CMPEQ(v, end), CMPEQ(v, esc))));         \
            if (mask == 0) {                                                                                 \
                r.in += WIDTH;                                                                               \
                r.out += WIDTH;                                                                              \
                continue;                                                                                    \
            }                                                                                                \
            const size_t k = static_cast<size_t>(__builtin_ctz(mask));                                       \
            r.in += k;                                                                                       \
            r.out += k;                                                                                      \
            dst[r.out] = FrameEsc;                                                                           \
            dst[r.out + 1] = src[r.in] == FrameEnd ? EscEnd : EscEsc;                                        \
            r.in += 1;                                                                                       \
            r.out += 2;                                                                                      \
        }                                                                                                    \
        return r;                                                                                            \
    }

TQV_BLOCK_LOOPS(Sse2, , __m128i, 16, _mm_set1_epi8, _mm_loadu_si128, _mm_storeu_si128, _mm_cmpeq_epi8,
                _mm_or_si128, _mm_movemask_epi8)
TQV_BLOCK_LOOPS(Avx2Plain, __attribute__((target("avx2"))), __m256i, 32, _mm256_set1_epi8, _mm256_loadu_si256,
                _mm256_storeu_si256, _mm256_cmpeq_epi8, _mm256_or_si256, _mm256_movemask_epi8)
#undef TQV_BLOCK_LOOPS

// Random data put an escape into about one 32-byte block in five, often enough that
// leaving the block loop and starting again behind each one costs more than the
// copying. So a block whose special bytes are all good escape pairs is finished on the
// spot: for each pair the rest of the block is loaded again from behind the partner and
// stored one place further down, and the partner's place gets the byte it stands for.
// The input then moves on by a whole block (less an escape in its last byte, whose
// partner is in the next one). A delimiter or a bad partner goes one special byte at a
// time, and so do the last 64 bytes.
__attribute__((target("avx2,bmi"))) Run DecodeAvx2(const uint8_t* src, size_t srcLeft, uint8_t* dst,
                                                   size_t dstLeft) {
    const __m256i end = _mm256_set1_epi8(static_cast<char>(FrameEnd));
    const __m256i esc = _mm256_set1_epi8(static_cast<char>(FrameEsc));
    const __m256i escEnd = _mm256_set1_epi8(static_cast<char>(EscEnd));
    const __m256i lowBitOff = _mm256_set1_epi8(static_cast<char>(0xFE));
    Run r;
    // Loads and stores behind an escape reach up to 63 bytes past the block's start.
    // The output never grows faster than the input, so one bound covers both.
    const size_t bound = srcLeft < dstLeft ? srcLeft : dstLeft;
    while (r.in + 64 <= bound) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + r.in));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + r.out), v);
        const __m256i isEsc = _mm256_cmpeq_epi8(v, esc);
        const __m256i isEnd = _mm256_cmpeq_epi8(v, end);
        if (_mm256_testz_si256(_mm256_or_si256(isEsc, isEnd), _mm256_or_si256(isEsc, isEnd))) [[likely]] {
            r.in += 32;
            r.out += 32;
            continue;
        }
        const unsigned escMask = static_cast<unsigned>(_mm256_movemask_epi8(isEsc));
        const unsigned endMask = static_cast<unsigned>(_mm256_movemask_epi8(isEnd));
        // 0xDC or 0xDD: the bytes that may follow an escape.
        const unsigned partnerMask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, lowBitOff), escEnd)));
        if (endMask == 0 && ((escMask << 1) & ~partnerMask) == 0) {
            // Only good escape pairs: each one shifts the rest of the block down by one.
            unsigned pending = escMask;
            size_t removed = 0;
            do {
                const size_t k = _tzcnt_u32(pending);
                if (k == 31) [[unlikely]] {
                    // Its partner is in the next block, which starts with the escape.
                    r.in += 31;
                    r.out += 31 - removed;
                    break;
                }
                const __m256i rest = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + r.in + k + 1));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + r.out + k - removed), rest);
                dst[r.out + k - removed] = src[r.in + k + 1] == EscEnd ? FrameEnd : FrameEsc;
                ++removed;
                pending &= pending - 1;
            } while (pending != 0);
            if (pending != 0) continue;
            // A constant step, not one computed from the masks: the next load need not
            // wait for them.
            r.in += 32;
            r.out += 32 - removed;
            continue;
        }
        const unsigned mask = escMask | endMask;
        const size_t k = static_cast<size_t>(__builtin_ctz(mask));
        r.in += k;
        r.out += k;
        if (src[r.in] != FrameEsc) return r;
        const uint8_t next = src[r.in + 1];
        if (next != EscEnd && next != EscEsc) return r;
        dst[r.out++] = next == EscEnd ? FrameEnd : FrameEsc;
        r.in += 2;
    }
    const Run tail = DecodeAvx2Plain(src + r.in, srcLeft - r.in, dst + r.out, dstLeft - r.out);
    r.in += tail.in;
    r.out += tail.out;
    return r;
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}
const RunFn DecodeRun = HasAvx2() ? DecodeAvx2 : DecodeSse2;
const RunFn EncodeRun = HasAvx2() ? EncodeAvx2Plain : EncodeSse2;

#else

Run NoRun(const uint8_t*, size_t, uint8_t*, size_t) {
    return {};
}
const RunFn DecodeRun = NoRun;
const RunFn EncodeRun = NoRun;

#endif

} // namespace

size_t EncodeFrame(const uint8_t* packet, size_t count, uint8_t* out, size_t capacity) {
    if (packet == nullptr || out == nullptr || count == 0) return 0;
    // Worst case: every byte escaped, two delimiters and the trailer.
    if (capacity < 2 + TrailerSize || count > (capacity - 2 - TrailerSize) / 2) return 0;
    size_t o = 0;
    out[o++] = FrameEnd;
    size_t i = 0;
    while (i < count) {
        // The worst-case capacity check above leaves room for a whole block after o.
        const Run run = EncodeRun(packet + i, count - i, out + o, capacity - o);
        i += run.in;
        o += run.out;
        if (i == count) break;
        const uint8_t b = packet[i++];
        if (b == FrameEnd || b == FrameEsc) {
            out[o++] = FrameEsc;
            out[o++] = b == FrameEnd ? EscEnd : EscEsc;
        } else {
            out[o++] = b;
        }
    }
    out[o++] = FrameEnd;
    std::memset(out + o, 0xFF, TrailerSize);
    return o + TrailerSize;
}

uint8_t DecodeFrame(uint8_t* input, size_t& inputLength, uint8_t* packetOut, size_t packetCapacity,
                    size_t& decodedLength) {
    if (input == nullptr || inputLength == 0) return DecodeIncomplete;
    const size_t n = inputLength;
    const void* first = std::memchr(input, FrameEnd, n);
    if (first == nullptr) return DecodeIncomplete;
    size_t pos = static_cast<size_t>(static_cast<const uint8_t*>(first) - input) + 1;
    // An empty frame followed by a start delimiter: the second 0xC0 opens the frame.
    if (pos < n && input[pos] == FrameEnd) ++pos;
    if (packetOut == nullptr) packetCapacity = 0;

    size_t written = 0; // unescaped bytes, stored or not
    auto consume = [&](size_t through) {
        const size_t rest = n - through;
        if (rest != 0) std::memmove(input, input + through, rest);
        inputLength = rest;
    };

    while (pos < n) {
        if (written < packetCapacity) {
            const Run run = DecodeRun(input + pos, n - pos, packetOut + written, packetCapacity - written);
            pos += run.in;
            written += run.out;
            if (pos == n) break;
        }
        uint8_t b = input[pos];
        if (b == FrameEnd) {
            consume(pos + 1);
            if (written > packetCapacity) {
                decodedLength = 0;
                return DecodeBad;
            }
            decodedLength = written;
            return written < PacketHeaderSize ? DecodeBad : DecodeOk;
        }
        if (b == FrameEsc) {
            // An escape: it needs the byte after it.
            if (pos + 1 >= n) break;
            const uint8_t next = input[pos + 1];
            if (next != EscEnd && next != EscEsc) {
                consume(pos + 2);
                decodedLength = 0;
                return DecodeBad;
            }
            b = next == EscEnd ? FrameEnd : FrameEsc;
            ++pos;
        }
        if (written < packetCapacity) packetOut[written] = b;
        ++written;
        ++pos;
    }
    return DecodeIncomplete;
}

uint8_t CheckPacket(const uint8_t* packet, size_t decodedLength) {
    // A packet shorter than its header and check value has no status byte to read.
    if (packet == nullptr || decodedLength < PacketHeaderSize + 2) return CrcError;
    const uint16_t stored =
        static_cast<uint16_t>(packet[decodedLength - 2] | (packet[decodedLength - 1] << 8));
    if (PacketCrc(packet, 0, static_cast<uint32_t>(decodedLength - 3)) != stored) return CrcError;
    const unsigned payloadLength = packet[6] | (packet[7] << 8);
    return payloadLength <= 2 ? packet[8] : 0;
}

int MatchIdentText(const uint8_t* packet, size_t packetLength, std::string& expected, size_t offset) {
    if (packet == nullptr || packetLength < 4 || packet[0] != 0xA3 || packet[1] != 0xA5 ||
        packet[2] != 0x35 || packet[3] == 0)
        return 15;
    const size_t textLength = static_cast<size_t>(packet[3]) + 1;
    std::string text;
    for (size_t i = 0; i < textLength && offset < packetLength && i < packetLength - offset; ++i) {
        const uint8_t c = packet[offset + i];
        if (c < 0x20 || c >= 0x80) break;
        text.push_back(static_cast<char>(c));
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const int a = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        const int b = static_cast<unsigned char>(expected[i]);
        if (a != b) return a - b;
        if (a == 0) break; // both texts end here
    }
    expected = text;
    return 0;
}

bool IsInfoPacket(const uint8_t* packet, size_t length) {
    return packet != nullptr && length >= 1 && packet[0] == CmdInfo;
}

bool InfoPacketValid(const uint8_t* packet, size_t length) {
    if (!IsInfoPacket(packet, length) || length < 8) return false;
    unsigned sum = 0;
    for (size_t i = 0; i < 8; ++i)
        sum += packet[i];
    return (sum & 0xFFu) == 0;
}

} // namespace tqv
