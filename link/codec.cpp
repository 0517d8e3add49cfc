#include "link/codec.h"

#include "data/checksum.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tqv {

namespace {

constexpr uint8_t FrameEnd = 0xC0;
constexpr uint8_t FrameEsc = 0xDB;
constexpr uint8_t EscEnd = 0xDC;
constexpr uint8_t EscEsc = 0xDD;
constexpr size_t TrailerSize = 5;

// Length of the run of bytes from p (at most n) that need no escaping and hold no
// delimiter. Frames are mostly such runs, so they are found 16 bytes at a time and
// copied whole.
size_t PlainRun(const uint8_t* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i end = _mm_set1_epi8(static_cast<char>(FrameEnd));
    const __m128i esc = _mm_set1_epi8(static_cast<char>(FrameEsc));
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, end), _mm_cmpeq_epi8(v, esc)));
        if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < n && p[i] != FrameEnd && p[i] != FrameEsc) ++i;
    return i;
}

} // namespace

size_t EncodeFrame(const uint8_t* packet, size_t count, uint8_t* out, size_t capacity) {
    if (packet == nullptr || out == nullptr || count == 0) return 0;
    // Worst case: every byte escaped, two delimiters and the trailer.
    if (capacity < 2 + TrailerSize || count > (capacity - 2 - TrailerSize) / 2) return 0;
    size_t o = 0;
    out[o++] = FrameEnd;
    size_t i = 0;
    while (i < count) {
        const size_t run = PlainRun(packet + i, count - i);
        std::memcpy(out + o, packet + i, run);
        o += run;
        i += run;
        if (i == count) break;
        out[o++] = FrameEsc;
        out[o++] = packet[i] == FrameEnd ? EscEnd : EscEsc;
        ++i;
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

    size_t written = 0;   // unescaped bytes, stored or not
    bool overflow = false; // unescaped bytes went past packetCapacity
    auto consume = [&](size_t through) {
        const size_t rest = n - through;
        if (rest != 0) std::memmove(input, input + through, rest);
        inputLength = rest;
    };
    auto store = [&](const uint8_t* from, size_t count) {
        if (!overflow && packetOut != nullptr && written + count <= packetCapacity) {
            std::memcpy(packetOut + written, from, count);
        } else {
            if (packetOut != nullptr && written < packetCapacity)
                std::memcpy(packetOut + written, from, packetCapacity - written);
            overflow = true;
        }
        written += count;
    };

    while (pos < n) {
        const size_t run = PlainRun(input + pos, n - pos);
        store(input + pos, run);
        pos += run;
        if (pos == n) break;
        if (input[pos] == FrameEnd) {
            consume(pos + 1);
            if (overflow) {
                decodedLength = 0;
                return DecodeBad;
            }
            decodedLength = written;
            return written < PacketHeaderSize ? DecodeBad : DecodeOk;
        }
        // An escape: it needs the byte after it.
        if (pos + 1 >= n) break;
        const uint8_t next = input[pos + 1];
        if (next != EscEnd && next != EscEsc) {
            consume(pos + 2);
            decodedLength = 0;
            return DecodeBad;
        }
        const uint8_t value = next == EscEnd ? FrameEnd : FrameEsc;
        store(&value, 1);
        pos += 2;
    }
    return DecodeIncomplete;
}

uint8_t CheckPacket(const uint8_t* packet, size_t decodedLength) {
    // A packet shorter than its header and check value has no status byte to read.
    if (packet == nullptr || decodedLength < PacketHeaderSize + 2) return CrcError;
    const uint16_t stored = static_cast<uint16_t>(packet[decodedLength - 2] | (packet[decodedLength - 1] << 8));
    if (PacketCrc(packet, 0, static_cast<uint32_t>(decodedLength - 3)) != stored) return CrcError;
    const unsigned payloadLength = packet[6] | (packet[7] << 8);
    return payloadLength <= 2 ? packet[8] : 0;
}

int MatchIdentText(const uint8_t* packet, size_t packetLength, std::string& expected, size_t offset) {
    if (packet == nullptr || packetLength < 4 || packet[0] != 0xA3 || packet[1] != 0xA5 || packet[2] != 0x35 ||
        packet[3] == 0)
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
    for (size_t i = 0; i < 8; ++i) sum += packet[i];
    return (sum & 0xFFu) == 0;
}

} // namespace tqv
