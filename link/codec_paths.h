#pragma once
// The frame codec moves the plain bytes of a frame with block loops for one instruction
// set, chosen once from what the processor has. EncodeFrame and DecodeFrame always take
// that choice; the functions here run a named loop instead, so that tests can hold every
// loop the processor can run to the byte-by-byte form, not only the one it prefers.

#include <cstddef>
#include <cstdint>

namespace tqv::detail {

enum class CodecPath : uint8_t {
    Scalar, // one byte at a time: every machine
    Sse2,   // 16-byte blocks
    Avx2,   // 32-byte blocks; also needs BMI1
};

// Whether this build has the path and the processor can run it.
bool CodecPathSupported(CodecPath path);

// The path EncodeFrame and DecodeFrame take: the widest supported one.
CodecPath DefaultCodecPath();

// EncodeFrame and DecodeFrame on the given path. An unsupported path runs the scalar
// loop, never instructions the processor lacks.
size_t EncodeFrameOn(CodecPath path, const uint8_t* packet, size_t count, uint8_t* out, size_t capacity);
uint8_t DecodeFrameOn(CodecPath path, uint8_t* input, size_t& inputLength, uint8_t* packetOut,
                      size_t packetCapacity, size_t& decodedLength);

} // namespace tqv::detail
