// The codec's block loops against the byte-by-byte loop, on any machine: every path
// this build has (SSE2 on any x86-64, AVX2 where the processor runs it) must encode and
// decode exactly as the scalar path does, byte for byte, result for result, with the
// same consumption of the input, whatever the bytes and the buffer sizes.

#include "link/codec.h"
#include "link/codec_paths.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using tqv::detail::CodecPath;

void Encode(CodecPath path, const std::vector<uint8_t>& packet, size_t capacity, std::vector<uint8_t>& out,
            size_t& n) {
    out.assign(capacity + 1, 0x5A); // one guard byte past the capacity
    n = tqv::detail::EncodeFrameOn(path, packet.data(), packet.size(), out.data(), capacity);
    if (out[capacity] != 0x5A) __builtin_trap();
}

struct Decoded {
    uint8_t result = 0;
    size_t inputLength = 0, decodedLength = 0;
    std::vector<uint8_t> input, packet;
};

Decoded Decode(CodecPath path, const std::vector<uint8_t>& frame, size_t capacity) {
    Decoded d;
    d.input = frame;
    d.inputLength = frame.size();
    d.decodedLength = 777; // must stay when the frame is incomplete
    d.packet.assign(capacity + 1, 0xA5);
    d.result = tqv::detail::DecodeFrameOn(path, d.input.data(), d.inputLength, d.packet.data(), capacity,
                                          d.decodedLength);
    if (d.packet[capacity] != 0xA5) __builtin_trap();
    return d;
}

bool Same(const Decoded& a, const Decoded& b) {
    return a.result == b.result && a.inputLength == b.inputLength && a.decodedLength == b.decodedLength &&
           std::memcmp(a.input.data(), b.input.data(), a.inputLength) == 0 &&
           // Past the decoded bytes, and on an incomplete frame, a block loop may leave
           // scratch in the packet buffer: only the decoded bytes are promised (the
           // guard byte past the capacity is checked apart).
           (a.result == tqv::DecodeIncomplete ||
            std::memcmp(a.packet.data(), b.packet.data(), std::min(a.decodedLength, a.packet.size() - 1)) ==
                0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: the decode capacity (a short one for odd values), byte 1: the encode
    // capacity less than the worst case by this much. The rest is both a packet to
    // encode and a stream to decode.
    const std::vector<uint8_t> bytes(data + 2, data + size);
    const size_t decodeCapacity = data[0] % 2 ? data[0] : 8192;
    const size_t worst = 2 * bytes.size() + 7;
    const size_t encodeCapacity = worst - std::min<size_t>(worst, data[1]);

    std::vector<uint8_t> scalarOut, out;
    size_t scalarN = 0, n = 0;
    Encode(CodecPath::Scalar, bytes, encodeCapacity, scalarOut, scalarN);
    std::vector<Decoded> scalarStream;
    for (std::vector<uint8_t> rest = bytes; !rest.empty();) {
        Decoded d = Decode(CodecPath::Scalar, rest, decodeCapacity);
        rest.assign(d.input.begin(), d.input.begin() + static_cast<std::ptrdiff_t>(d.inputLength));
        scalarStream.push_back(std::move(d));
        if (scalarStream.back().result == tqv::DecodeIncomplete) break;
    }
    for (CodecPath path : {CodecPath::Sse2, CodecPath::Avx2}) {
        if (!tqv::detail::CodecPathSupported(path)) continue;
        Encode(path, bytes, encodeCapacity, out, n);
        if (n != scalarN || out != scalarOut) __builtin_trap();
        // The same stream cut into the same frames.
        std::vector<uint8_t> rest = bytes;
        for (const Decoded& expected : scalarStream) {
            const Decoded d = Decode(path, rest, decodeCapacity);
            if (!Same(d, expected)) __builtin_trap();
            rest.assign(d.input.begin(), d.input.begin() + static_cast<std::ptrdiff_t>(d.inputLength));
        }
        // And the scalar frame decodes alike on this path.
        if (scalarN > 0) {
            const std::vector<uint8_t> frame(scalarOut.begin(),
                                             scalarOut.begin() + static_cast<std::ptrdiff_t>(scalarN));
            if (!Same(Decode(path, frame, decodeCapacity), Decode(CodecPath::Scalar, frame, decodeCapacity)))
                __builtin_trap();
        }
    }
    return 0;
}
