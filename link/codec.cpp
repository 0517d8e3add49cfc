#include "link/codec.h"

#include "data/checksum.h"
#include "link/codec_paths.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tqv {

using detail::CodecPath;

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

struct Loops {
    RunFn encode;
    RunFn decode;
};

// Without vector loops the plain bytes up to the next special one are copied one at a
// time; the frame loops below handle the special byte as they do after a block loop.
Run CopyPlain(const uint8_t* src, size_t srcLeft, uint8_t* dst, size_t dstLeft) {
    const size_t n = srcLeft < dstLeft ? srcLeft : dstLeft;
    size_t k = 0;
    while (k < n && src[k] != FrameEnd && src[k] != FrameEsc) {
        dst[k] = src[k];
        ++k;
    }
    return {k, k};
}

constexpr Loops ScalarLoops = {CopyPlain, CopyPlain};

#if defined(__SSE2__)

// One block per instruction set: CopyBlock stores the Width bytes at src unchanged at
// dst and returns the mask of the delimiters and escapes among them. The loops are
// templates over these, and GCC builds every instantiation for the default target,
// which may not inline AVX2 code: each block would become a call. So the loops are
// always inlined into wrappers that carry the target, and CopyBlock takes and returns
// no vector, whose passing the default target would do differently (-Wpsabi).
struct Sse2 {
    static constexpr size_t Width = 16;
    static unsigned CopyBlock(const uint8_t* src, uint8_t* dst) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(FrameEnd))),
                                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(FrameEsc))));
        return static_cast<unsigned>(_mm_movemask_epi8(special));
    }
};

struct Avx2 {
    static constexpr size_t Width = 32;
    __attribute__((target("avx2"))) static unsigned CopyBlock(const uint8_t* src, uint8_t* dst) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
        const __m256i special =
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(FrameEnd))),
                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(FrameEsc))));
        return static_cast<unsigned>(_mm256_movemask_epi8(special));
    }
};

template <class Isa>
[[gnu::always_inline]] inline Run DecodeBlocks(const uint8_t* src, size_t srcLeft, uint8_t* dst,
                                               size_t dstLeft) {
    Run r;
    while (r.in + Isa::Width <= srcLeft && r.out + Isa::Width <= dstLeft) {
        const unsigned mask = Isa::CopyBlock(src + r.in, dst + r.out);
        if (mask == 0) {
            r.in += Isa::Width;
            r.out += Isa::Width;
            continue;
        }
        const size_t k = static_cast<size_t>(__builtin_ctz(mask));
        r.in += k;
        r.out += k;
        if (src[r.in] != FrameEsc || r.in + 1 >= srcLeft) return r;
        const uint8_t next = src[r.in + 1];
        if (next != EscEnd && next != EscEsc) return r;
        dst[r.out++] = next == EscEnd ? FrameEnd : FrameEsc;
        r.in += 2;
    }
    return r;
}

template <class Isa>
[[gnu::always_inline]] inline Run EncodeBlocks(const uint8_t* src, size_t srcLeft, uint8_t* dst,
                                               size_t dstLeft) {
    Run r;
    while (r.in + Isa::Width <= srcLeft && r.out + Isa::Width <= dstLeft) {
        const unsigned mask = Isa::CopyBlock(src + r.in, dst + r.out);
        if (mask == 0) {
            r.in += Isa::Width;
            r.out += Isa::Width;
            continue;
        }
        const size_t k = static_cast<size_t>(__builtin_ctz(mask));
        r.in += k;
        r.out += k;
        dst[r.out] = FrameEsc;
        dst[r.out + 1] = src[r.in] == FrameEnd ? EscEnd : EscEsc;
        r.in += 1;
        r.out += 2;
    }
    return r;
}

Run DecodeSse2(const uint8_t* src, size_t srcLeft, uint8_t* dst, size_t dstLeft) {
    return DecodeBlocks<Sse2>(src, srcLeft, dst, dstLeft);
}

Run EncodeSse2(const uint8_t* src, size_t srcLeft, uint8_t* dst, size_t dstLeft) {
    return EncodeBlocks<Sse2>(src, srcLeft, dst, dstLeft);
}

__attribute__((target("avx2"))) Run EncodeAvx2(const uint8_t* src, size_t srcLeft, uint8_t* dst,
                                               size_t dstLeft) {
    return EncodeBlocks<Avx2>(src, srcLeft, dst, dstLeft);
}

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
    const Run tail = DecodeBlocks<Avx2>(src + r.in, srcLeft - r.in, dst + r.out, dstLeft - r.out);
    r.in += tail.in;
    r.out += tail.out;
    return r;
}

constexpr bool HasSse2 = true;
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}
constexpr Loops Sse2Loops = {EncodeSse2, DecodeSse2};
constexpr Loops Avx2Loops = {EncodeAvx2, DecodeAvx2};

#else

// A target without SSE2 has no block loops: every path is the scalar one.
constexpr bool HasSse2 = false;
bool HasAvx2() {
    return false;
}
constexpr Loops Sse2Loops = ScalarLoops;
constexpr Loops Avx2Loops = ScalarLoops;

#endif

bool Supported(CodecPath path) {
    switch (path) {
    case CodecPath::Scalar:
        return true;
    case CodecPath::Sse2:
        return HasSse2;
    case CodecPath::Avx2:
        return HasAvx2();
    }
    return false;
}

Loops LoopsFor(CodecPath path) {
    if (!Supported(path)) return ScalarLoops;
    switch (path) {
    case CodecPath::Scalar:
        return ScalarLoops;
    case CodecPath::Sse2:
        return Sse2Loops;
    case CodecPath::Avx2:
        return Avx2Loops;
    }
    return ScalarLoops;
}

CodecPath BestPath() {
    if (Supported(CodecPath::Avx2)) return CodecPath::Avx2;
    if (Supported(CodecPath::Sse2)) return CodecPath::Sse2;
    return CodecPath::Scalar;
}

// Chosen on first use rather than by a namespace-scope initialiser, so that a frame
// encoded while other files are still being initialised finds the loops set.
const Loops& DefaultLoops() {
    static const Loops loops = LoopsFor(BestPath());
    return loops;
}

size_t EncodeWith(RunFn encodeRun, const uint8_t* packet, size_t count, uint8_t* out, size_t capacity) {
    if (packet == nullptr || out == nullptr || count == 0) return 0;
    // Worst case: every byte escaped, two delimiters and the trailer.
    if (capacity < 2 + TrailerSize || count > (capacity - 2 - TrailerSize) / 2) return 0;
    size_t o = 0;
    out[o++] = FrameEnd;
    size_t i = 0;
    while (i < count) {
        // The worst-case capacity check above leaves room for a whole block after o.
        const Run run = encodeRun(packet + i, count - i, out + o, capacity - o);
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

uint8_t DecodeWith(RunFn decodeRun, uint8_t* input, size_t& inputLength, uint8_t* packetOut,
                   size_t packetCapacity, size_t& decodedLength) {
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
            const Run run = decodeRun(input + pos, n - pos, packetOut + written, packetCapacity - written);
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

} // namespace

size_t EncodeFrame(const uint8_t* packet, size_t count, uint8_t* out, size_t capacity) {
    return EncodeWith(DefaultLoops().encode, packet, count, out, capacity);
}

uint8_t DecodeFrame(uint8_t* input, size_t& inputLength, uint8_t* packetOut, size_t packetCapacity,
                    size_t& decodedLength) {
    return DecodeWith(DefaultLoops().decode, input, inputLength, packetOut, packetCapacity, decodedLength);
}

namespace detail {

bool CodecPathSupported(CodecPath path) {
    return Supported(path);
}

CodecPath DefaultCodecPath() {
    return BestPath();
}

size_t EncodeFrameOn(CodecPath path, const uint8_t* packet, size_t count, uint8_t* out, size_t capacity) {
    return EncodeWith(LoopsFor(path).encode, packet, count, out, capacity);
}

uint8_t DecodeFrameOn(CodecPath path, uint8_t* input, size_t& inputLength, uint8_t* packetOut,
                      size_t packetCapacity, size_t& decodedLength) {
    return DecodeWith(LoopsFor(path).decode, input, inputLength, packetOut, packetCapacity, decodedLength);
}

} // namespace detail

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
