// The receive side of the codec on hostile bytes: frames cut from the input, each
// decoded packet checked and matched against both identification texts.
#include "link/codec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    if (size == 0) return 0;
    // The first byte picks the packet capacity, so short output buffers are tried too.
    const size_t capacity = data[0] % 2 ? 8192 : data[0] % 64;
    std::vector<uint8_t> input(data + 1, data + size);
    std::vector<uint8_t> packet(capacity);
    size_t length = input.size();
    while (length > 0) {
        size_t decoded = 12345;
        const size_t before = length;
        const uint8_t r = DecodeFrame(input.data(), length, packet.data(), capacity, decoded);
        if (r == DecodeIncomplete) {
            if (length != before || decoded != 12345) __builtin_trap();
            break;
        }
        if (length >= before) __builtin_trap(); // a decode that is not incomplete consumes
        if (decoded > capacity) __builtin_trap();
        if (decoded >= PacketHeaderSize) {
            CheckPacket(packet.data(), decoded);
            if (IsInfoPacket(packet.data(), decoded)) InfoPacketValid(packet.data(), decoded);
        }
        for (const char* expected : {"TolvanQV-Zeza", "TolvanQV"}) {
            std::string text = expected;
            MatchIdentText(packet.data(), decoded, text, 24);
            if (text.size() > 256) __builtin_trap();
        }
        // Whatever was decoded encodes and decodes back to the same bytes.
        if (decoded > 0) {
            std::vector<uint8_t> frame(2 * decoded + 7);
            const size_t n = EncodeFrame(packet.data(), decoded, frame.data(), frame.size());
            if (n == 0) __builtin_trap();
            std::vector<uint8_t> back(decoded);
            size_t flen = n, blen = 0;
            const uint8_t rr = DecodeFrame(frame.data(), flen, back.data(), back.size(), blen);
            if ((rr == DecodeOk) != (decoded >= PacketHeaderSize) || blen != decoded ||
                std::memcmp(back.data(), packet.data(), decoded) != 0)
                __builtin_trap();
        }
    }
    return 0;
}
