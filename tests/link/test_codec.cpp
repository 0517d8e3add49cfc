#include "data/checksum.h"
#include "link/codec.h"
#include "link/codec_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tqv::detail {

// A path by the name the test names give it, also in gtest's messages.
const char* PathName(CodecPath path) {
    switch (path) {
    case CodecPath::Scalar:
        return "Scalar";
    case CodecPath::Sse2:
        return "Sse2";
    case CodecPath::Avx2:
        return "Avx2";
    }
    return "?";
}

void PrintTo(CodecPath path, std::ostream* os) {
    *os << PathName(path);
}

} // namespace tqv::detail

namespace tqv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Frame(const Bytes& packet) {
    Bytes out(2 * packet.size() + 7);
    out.resize(EncodeFrame(packet.data(), packet.size(), out.data(), out.size()));
    return out;
}

// A packet with its check value closed over the header and payload.
Bytes Packet(uint8_t command, const Bytes& payload) {
    Bytes p(8 + payload.size(), 0);
    p[0] = command;
    p[6] = static_cast<uint8_t>(payload.size());
    p[7] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), p.begin() + 8);
    const uint16_t crc = PacketCrc(p.data(), 0, static_cast<uint32_t>(p.size() - 1));
    p.push_back(static_cast<uint8_t>(crc));
    p.push_back(static_cast<uint8_t>(crc >> 8));
    return p;
}

TEST(EncodeFrame, EscapesAndClosesWithTheTrailer) {
    struct Case {
        const char* what;
        Bytes packet;
        Bytes frame;
    } cases[] = {
        {"plain bytes", {1, 2, 3}, {0xC0, 1, 2, 3, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"both specials", {0xC0, 0xDB}, {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"escape bytes left alone",
         {0xDC, 0xDD, 0xFF},
         {0xC0, 0xDC, 0xDD, 0xFF, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"one byte", {0xC0}, {0xC0, 0xDB, 0xDC, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frame(c.packet), c.frame) << c.what;
}

TEST(EncodeFrame, RefusesAnOutputTooSmallForTheWorstCase) {
    const Bytes packet(100, 0x11);
    Bytes out(2 * 100 + 7);
    EXPECT_EQ(EncodeFrame(packet.data(), 100, out.data(), out.size() - 1), 0u);
    EXPECT_EQ(EncodeFrame(packet.data(), 100, out.data(), 3), 0u);
    EXPECT_EQ(EncodeFrame(packet.data(), 0, out.data(), out.size()), 0u);
    EXPECT_EQ(EncodeFrame(packet.data(), 100, out.data(), out.size()), 107u);
}

TEST(EncodeFrame, LargestRequestFitsTheTransmitBufferAndRoundTrips) {
    std::mt19937 rng(7);
    Bytes packet(LargestRequest);
    for (auto& b : packet)
        b = static_cast<uint8_t>(rng() % 4 == 0 ? (rng() % 2 ? 0xC0 : 0xDB) : rng());
    Bytes frame(2 * LargestRequest + 7);
    const size_t n = EncodeFrame(packet.data(), packet.size(), frame.data(), frame.size());
    ASSERT_GT(n, 0u);
    size_t len = n;
    Bytes out(8192);
    size_t decoded = 0;
    EXPECT_EQ(DecodeFrame(frame.data(), len, out.data(), out.size(), decoded), DecodeOk);
    out.resize(decoded);
    EXPECT_EQ(out, packet);
    EXPECT_EQ(len, 5u) << "the trailer stays for the next decode to skip";
}

constexpr size_t kUnchanged = 999;

// The frame format written out byte by byte, to hold the block loops of the codec to.
Bytes ReferenceFrame(const Bytes& packet) {
    Bytes f = {0xC0};
    for (uint8_t b : packet) {
        if (b == 0xC0) {
            f.insert(f.end(), {0xDB, 0xDC});
        } else if (b == 0xDB) {
            f.insert(f.end(), {0xDB, 0xDD});
        } else {
            f.push_back(b);
        }
    }
    f.push_back(0xC0);
    f.insert(f.end(), 5, 0xFF);
    return f;
}

struct DecodeCase {
    const char* what;
    Bytes input;
    uint8_t result;
    Bytes packet;    // expected decoded bytes (DecodeOk and short DecodeBad)
    size_t decoded;  // expected decodedLength (kUnchanged: left alone)
    Bytes remaining; // input after the call
};

TEST(DecodeFrame, ResultsAndConsumption) {
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const DecodeCase cases[] = {
        {"one frame", {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0}, DecodeOk, eight, 8, {}},
        {"escapes undone",
         {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 3, 4, 5, 6, 7, 8, 0xC0},
         DecodeOk,
         {0xC0, 0xDB, 3, 4, 5, 6, 7, 8},
         8,
         {}},
        {"leading noise and what follows kept",
         {9, 9, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0, 0xFF, 0xC0},
         DecodeOk,
         eight,
         8,
         {0xFF, 0xC0}},
        {"empty frame before the start is skipped",
         {0xC0, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0},
         DecodeOk,
         eight,
         8,
         {}},
        {"two empty frames: the third delimiter closes nothing",
         {0xC0, 0xC0, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0},
         DecodeBad,
         {},
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 0xC0}},
        {"seven bytes are too short",
         {0xC0, 1, 2, 3, 4, 5, 6, 7, 0xC0, 0x55},
         DecodeBad,
         {1, 2, 3, 4, 5, 6, 7},
         7,
         {0x55}},
        {"bad escape", {0xC0, 1, 2, 0xDB, 0x01, 3, 0xC0}, DecodeBad, {}, 0, {3, 0xC0}},
        {"escape of a delimiter is bad too", {0xC0, 1, 0xDB, 0xC0, 4}, DecodeBad, {}, 0, {4}},
        {"no closing delimiter",
         {0xC0, 1, 2, 3, 4, 5, 6, 7, 8},
         DecodeIncomplete,
         {},
         kUnchanged,
         {0xC0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"input ends inside an escape",
         {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xDB},
         DecodeIncomplete,
         {},
         kUnchanged,
         {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xDB}},
        {"no delimiter at all", {1, 2, 3}, DecodeIncomplete, {}, kUnchanged, {1, 2, 3}},
        {"only a delimiter", {0xC0}, DecodeIncomplete, {}, kUnchanged, {0xC0}},
        {"empty input", {}, DecodeIncomplete, {}, kUnchanged, {}},
    };
    for (const DecodeCase& c : cases) {
        Bytes in = c.input;
        size_t len = in.size();
        Bytes out(64, 0xEE);
        size_t decoded = kUnchanged;
        EXPECT_EQ(DecodeFrame(in.data(), len, out.data(), out.size(), decoded), c.result) << c.what;
        EXPECT_EQ(decoded, c.decoded) << c.what;
        EXPECT_EQ(Bytes(in.begin(), in.begin() + static_cast<long>(len)), c.remaining) << c.what;
        if (!c.packet.empty()) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(decoded)), c.packet) << c.what;
        }
    }
}

// The decoder written out one byte at a time, with the same results, consumption and
// capacity rule, to hold the block loops to on input that is not a clean frame.
struct PlainDecode {
    uint8_t result = DecodeIncomplete;
    size_t decoded = kUnchanged;
    Bytes packet;    // every unescaped byte, stored or not
    Bytes remaining; // the input after the call
};

PlainDecode DecodeByteByByte(const Bytes& input, size_t capacity) {
    PlainDecode d;
    d.remaining = input;
    size_t pos = 0;
    while (pos < input.size() && input[pos] != 0xC0)
        ++pos;
    if (pos == input.size()) return d;
    ++pos;
    if (pos < input.size() && input[pos] == 0xC0) ++pos;
    bool escaped = false;
    for (; pos < input.size(); ++pos) {
        const uint8_t b = input[pos];
        if (escaped) {
            if (b != 0xDC && b != 0xDD) {
                d.result = DecodeBad;
                d.decoded = 0;
                d.packet.clear();
                d.remaining.assign(input.begin() + static_cast<long>(pos) + 1, input.end());
                return d;
            }
            d.packet.push_back(b == 0xDC ? 0xC0 : 0xDB);
            escaped = false;
        } else if (b == 0xC0) {
            d.remaining.assign(input.begin() + static_cast<long>(pos) + 1, input.end());
            if (d.packet.size() > capacity) {
                d.result = DecodeBad;
                d.decoded = 0;
                d.packet.clear();
            } else {
                d.result = d.packet.size() < PacketHeaderSize ? DecodeBad : DecodeOk;
                d.decoded = d.packet.size();
            }
            return d;
        } else if (b == 0xDB) {
            escaped = true;
        } else {
            d.packet.push_back(b);
        }
    }
    d.packet.clear();
    return d; // incomplete
}

using detail::CodecPath;
using detail::PathName;

// Decodes input on one path into capacity bytes of room with guard bytes behind them,
// and holds result, decodedLength, consumption and the stored bytes to the
// byte-by-byte form.
::testing::AssertionResult DecodesAsByteByByte(CodecPath path, const Bytes& input, size_t capacity) {
    const PlainDecode want = DecodeByteByByte(input, capacity);
    Bytes in = input;
    size_t len = in.size();
    Bytes out(capacity + 64, 0xEE);
    size_t decoded = kUnchanged;
    const uint8_t r = detail::DecodeFrameOn(path, in.data(), len, out.data(), capacity, decoded);
    if (r != want.result)
        return ::testing::AssertionFailure()
               << "result 0x" << std::hex << int{r} << ", want 0x" << int{want.result};
    if (decoded != want.decoded)
        return ::testing::AssertionFailure() << "decodedLength " << decoded << ", want " << want.decoded;
    if (Bytes(in.begin(), in.begin() + static_cast<long>(len)) != want.remaining)
        return ::testing::AssertionFailure() << len << " bytes left, want " << want.remaining.size();
    if (decoded != kUnchanged) {
        const auto [got, wanted] =
            std::mismatch(out.begin(), out.begin() + static_cast<long>(decoded), want.packet.begin());
        if (got != out.begin() + static_cast<long>(decoded))
            return ::testing::AssertionFailure() << "decoded byte " << got - out.begin() << " is 0x"
                                                 << std::hex << int{*got} << ", want 0x" << int{*wanted};
    }
    for (size_t i = capacity; i < out.size(); ++i)
        if (out[i] != 0xEE) return ::testing::AssertionFailure() << "stored at " << i << ", past the room";
    return ::testing::AssertionSuccess();
}

// Every block loop the codec has, held to the byte-by-byte forms: scalar always, the
// vector ones where the processor runs them. A path it cannot run is reported as
// skipped, by name, never passed without being run.
class FramePath : public ::testing::TestWithParam<CodecPath> {
protected:
    void SetUp() override {
        if (!detail::CodecPathSupported(GetParam()))
            GTEST_SKIP() << "the " << PathName(GetParam()) << " block loops were not run: "
                         << (GetParam() == CodecPath::Avx2 ? "this processor lacks AVX2 or BMI1"
                                                           : "this build has no SSE2");
    }
    CodecPath path() const { return GetParam(); }

    // The frame in room of exactly the worst case, with guard bytes behind it that the
    // block stores must leave alone.
    Bytes Encode(const Bytes& packet) const {
        const size_t room = 2 * packet.size() + 7;
        Bytes out(room + 64, 0xEE);
        const size_t n = detail::EncodeFrameOn(path(), packet.data(), packet.size(), out.data(), room);
        for (size_t i = room; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xEE) << "stored past the room at " << i;
        out.resize(n);
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(EveryPath, FramePath,
                         ::testing::Values(CodecPath::Scalar, CodecPath::Sse2, CodecPath::Avx2),
                         [](const ::testing::TestParamInfo<CodecPath>& info) {
                             return PathName(info.param);
                         });

TEST(CodecDispatch, EncodeAndDecodeFrameTakeTheWidestPathTheProcessorRuns) {
    const CodecPath widest = detail::CodecPathSupported(CodecPath::Avx2)   ? CodecPath::Avx2
                             : detail::CodecPathSupported(CodecPath::Sse2) ? CodecPath::Sse2
                                                                           : CodecPath::Scalar;
    EXPECT_EQ(detail::DefaultCodecPath(), widest);
    ASSERT_TRUE(detail::CodecPathSupported(CodecPath::Scalar));
    RecordProperty("default_path", PathName(detail::DefaultCodecPath()));
}

TEST_P(FramePath, LongFramesMatchTheByteByByteFormAtEveryLengthAndDensity) {
    std::mt19937 rng(11);
    for (size_t length = 1; length <= 300; ++length) {
        for (unsigned density : {0u, 2u, 16u, 128u}) { // specials per 256 bytes
            Bytes packet(length);
            for (auto& b : packet) {
                b = static_cast<uint8_t>(rng());
                if (rng() % 256 < density)
                    b = rng() % 2 ? 0xC0 : 0xDB;
                else if (b == 0xC0 || b == 0xDB)
                    b = 0x00;
            }
            const Bytes frame = Encode(packet);
            ASSERT_EQ(frame, ReferenceFrame(packet)) << length << "/" << density;
            // Decoding with exactly enough room, and with one byte too few.
            for (size_t room : {length, length - 1}) {
                Bytes in = frame;
                size_t len = in.size();
                Bytes out(room + 64, 0xEE);
                size_t decoded = kUnchanged;
                const uint8_t r = detail::DecodeFrameOn(path(), in.data(), len, out.data(), room, decoded);
                ASSERT_EQ(len, 5u) << length;
                if (room == length) {
                    ASSERT_EQ(r, length < 8 ? DecodeBad : DecodeOk) << length << "/" << density;
                    ASSERT_EQ(decoded, length);
                    ASSERT_TRUE(std::equal(packet.begin(), packet.end(), out.begin()))
                        << length << "/" << density;
                } else {
                    ASSERT_EQ(r, DecodeBad) << length;
                    ASSERT_EQ(decoded, 0u);
                }
                for (size_t i = room; i < out.size(); ++i)
                    ASSERT_EQ(out[i], 0xEE) << "wrote past the room";
            }
        }
    }
}

// One or two special bytes at every offset across several blocks: where the block loop
// stops at one, or escapes it in place, the frame must still be the byte-by-byte one.
TEST_P(FramePath, EncodesSpecialBytesAtEveryOffset) {
    const struct {
        const char* what;
        Bytes bytes;
    } motifs[] = {
        {"delimiter", {0xC0}},
        {"escape", {0xDB}},
        {"both in a row", {0xC0, 0xDB}},
        {"a block apart", {0xDB, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A,
                           0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
                           0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0xC0}},
    };
    for (const auto& motif : motifs) {
        for (size_t at = 0; at + motif.bytes.size() <= 130; ++at) {
            Bytes packet(130);
            for (size_t i = 0; i < packet.size(); ++i)
                packet[i] = static_cast<uint8_t>(0x20 + i % 0x60);
            std::copy(motif.bytes.begin(), motif.bytes.end(), packet.begin() + static_cast<long>(at));
            ASSERT_EQ(Encode(packet), ReferenceFrame(packet)) << motif.what << " at " << at;
        }
    }
}

TEST_P(FramePath, EscapeProblemsDeepInALongFrame) {
    Bytes packet(100, 0x41);
    packet[70] = 0xDB;
    Bytes frame = Encode(packet);
    // A bad escape at byte 71 of the frame, after two whole blocks.
    Bytes bad = frame;
    bad[72] = 0x33;
    size_t len = bad.size();
    Bytes out(256);
    size_t decoded = kUnchanged;
    EXPECT_EQ(detail::DecodeFrameOn(path(), bad.data(), len, out.data(), out.size(), decoded), DecodeBad);
    EXPECT_EQ(decoded, 0u);
    EXPECT_EQ(len, bad.size() - 73) << "consumed through the offending byte";
    // The input ends right after the escape byte: more is needed.
    Bytes cut(frame.begin(), frame.begin() + 72);
    len = cut.size();
    decoded = kUnchanged;
    EXPECT_EQ(detail::DecodeFrameOn(path(), cut.data(), len, out.data(), out.size(), decoded),
              DecodeIncomplete);
    EXPECT_EQ(len, 72u);
    EXPECT_EQ(decoded, kUnchanged);
}

TEST_P(FramePath, NeverWritesPastThePacketCapacity) {
    Bytes packet(40, 0x41);
    packet[39] = 0xC0;
    Bytes in = Encode(packet);
    size_t len = in.size();
    Bytes out(32, 0xEE);
    size_t decoded = kUnchanged;
    // The frame is longer than the 16 bytes the caller allows; the guard bytes after them stay.
    EXPECT_EQ(detail::DecodeFrameOn(path(), in.data(), len, out.data(), 16, decoded), DecodeBad);
    EXPECT_EQ(decoded, 0u);
    EXPECT_EQ(len, 5u);
    for (size_t i = 16; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << i;
}

// Escape pairs, bad escapes and stray delimiters at every offset across four blocks of
// a frame, which is then cut at every length, and decoded into room that ends just
// before, at and after them. Wherever a block loop hands over to the byte code, meets
// the end of the input or runs out of room, it must do what the byte-by-byte form does.
TEST_P(FramePath, SpecialBytesAtEveryOffsetCutAtEveryLengthAndShortOfRoom) {
    const struct {
        const char* what;
        Bytes bytes; // as they stand in the frame
    } motifs[] = {
        {"escaped delimiter", {0xDB, 0xDC}},
        {"escaped escape", {0xDB, 0xDD}},
        {"two pairs in a row", {0xDB, 0xDC, 0xDB, 0xDD}},
        {"pairs a block apart", {0xDB, 0xDC, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
                                 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54,
                                 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0xDB, 0xDD}},
        {"bad partner", {0xDB, 0x41}},
        {"escape before a delimiter", {0xDB, 0xC0}},
        {"escape before an escape pair", {0xDB, 0xDB, 0xDC}},
        {"a good pair, then a bad one", {0xDB, 0xDC, 0x41, 0xDB, 0xDE}},
        {"stray delimiter", {0xC0}},
        {"good pair, then a delimiter", {0xDB, 0xDD, 0x41, 0xC0}},
    };
    constexpr size_t BodySize = 130;
    for (const auto& motif : motifs) {
        for (size_t at = 0; at + motif.bytes.size() <= BodySize; ++at) {
            Bytes frame(BodySize + 2);
            frame.front() = 0xC0;
            frame.back() = 0xC0;
            for (size_t i = 0; i < BodySize; ++i)
                frame[1 + i] = static_cast<uint8_t>(0x20 + i % 0x60); // a shift shows
            std::copy(motif.bytes.begin(), motif.bytes.end(), frame.begin() + 1 + static_cast<long>(at));
            for (size_t room : {at - 1, at, at + 1, at + 2, BodySize}) {
                if (room > BodySize) continue; // at - 1 for at 0
                ASSERT_TRUE(DecodesAsByteByByte(path(), frame, room))
                    << motif.what << " at " << at << ", room " << room;
            }
            for (size_t cut = 0; cut < frame.size(); ++cut) {
                const Bytes input(frame.begin(), frame.begin() + static_cast<long>(cut));
                for (size_t room : {at, BodySize})
                    ASSERT_TRUE(DecodesAsByteByByte(path(), input, room))
                        << motif.what << " at " << at << ", cut to " << cut << ", room " << room;
            }
        }
    }
}

// Random frames with escapes at every offset of a block, then damaged: a special byte
// dropped in, a cut, leading noise, a short output buffer.
TEST_P(FramePath, DamagedFramesDecodeAsTheByteByByteFormDoes) {
    std::mt19937 rng(2024);
    const uint8_t specials[] = {0xC0, 0xDB, 0xDC, 0xDD};
    for (int round = 0; round < 20000; ++round) {
        Bytes packet(1 + rng() % 400);
        const unsigned density = std::array<unsigned, 4>{2, 8, 32, 128}[rng() % 4]; // per 256 bytes
        for (auto& b : packet)
            b = rng() % 256 < density ? specials[rng() % 2] : static_cast<uint8_t>(rng());
        Bytes input = Frame(packet);
        switch (rng() % 4) {
        case 0: // clean
            break;
        case 1: // a special byte where it does not belong
            input[1 + rng() % (input.size() - 6)] = specials[rng() % 4];
            break;
        case 2: // cut short
            input.resize(rng() % input.size());
            break;
        case 3: // noise before it
            input.insert(input.begin(), rng() % 40, static_cast<uint8_t>(rng() % 2 ? 0xDB : 0x5A));
            break;
        }
        const size_t capacity = rng() % 3 == 0 ? rng() % (packet.size() + 2) : packet.size() + rng() % 64;
        ASSERT_TRUE(DecodesAsByteByByte(path(), input, capacity)) << "round " << round;
    }
}

TEST(CheckPacket, StatusFromTheCheckValueAndPayloadLength) {
    Bytes bigPayload(4096, 0x15);
    struct Case {
        const char* what;
        Bytes packet;
        uint8_t status;
    } cases[] = {
        {"status ack", Packet(0x11, {6}), 6},
        {"two-byte status", Packet(0x11, {0x15, 0x00}), 0x15},
        {"data response counts as 0", Packet(0x11, bigPayload), 0},
        {"three-byte payload counts as 0", Packet(0x11, {0x31, 1, 2}), 0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(CheckPacket(c.packet.data(), c.packet.size()), c.status) << c.what;
        c.packet.back() ^= 0x01;
        EXPECT_EQ(CheckPacket(c.packet.data(), c.packet.size()), CrcError) << c.what << ", last byte wrong";
    }
}

TEST(CheckPacket, FindsTheCheckValueFromTheDecodedLength) {
    // PayloadLength says 1, but two extra bytes were decoded: the check value is taken
    // from the end of what arrived, so the header's length cannot point past it.
    Bytes p = {0x11, 0, 0, 0, 0, 0, 1, 0, 6, 0xAA, 0xBB};
    const uint16_t crc = PacketCrc(p.data(), 0, static_cast<uint32_t>(p.size() - 1));
    p.push_back(static_cast<uint8_t>(crc));
    p.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(CheckPacket(p.data(), p.size()), 6);
    // A header claiming a huge payload over a short packet still reads only its own bytes.
    Bytes q = {0x11, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x00};
    const uint16_t qc = PacketCrc(q.data(), 0, static_cast<uint32_t>(q.size() - 1));
    q.push_back(static_cast<uint8_t>(qc));
    q.push_back(static_cast<uint8_t>(qc >> 8));
    EXPECT_EQ(CheckPacket(q.data(), q.size()), 0);
}

TEST(CheckPacket, PacketsWithoutRoomForHeaderAndCheckValueFail) {
    const Bytes header = {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t len = 0; len < 10; ++len) {
        Bytes p(header.begin(), header.begin() + static_cast<long>(len));
        // The check value over the first len-2 bytes, stored in the last two.
        if (len >= 3) {
            const uint16_t crc = PacketCrc(p.data(), 0, static_cast<uint32_t>(len - 3));
            p[len - 2] = static_cast<uint8_t>(crc);
            p[len - 1] = static_cast<uint8_t>(crc >> 8);
        }
        EXPECT_EQ(CheckPacket(p.data(), p.size()), CrcError) << len;
    }
}

Bytes IdentReply(const std::string& text, uint8_t n) {
    Bytes p = {0xA3, 0xA5, 0x35, n};
    p.resize(24, 0);
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

TEST(MatchIdentText, RecognisesTheTwoTexts) {
    const std::string full = "TolvanQV-Zeza V3.21";
    struct Case {
        const char* what;
        Bytes packet;
        std::string expected;
        bool matches;
        std::string after; // the expected buffer afterwards on a match
    } cases[] = {
        {"working firmware", IdentReply(full, static_cast<uint8_t>(full.size() - 1)), "TolvanQV-Zeza", true,
         full},
        {"working firmware matches the short text", IdentReply(full, static_cast<uint8_t>(full.size() - 1)),
         "TolvanQV", true, full},
        {"text cut by a control byte", IdentReply("TolvanQV\r-Zeza V1", 16), "TolvanQV", true, "TolvanQV"},
        {"cut text does not match the long one", IdentReply("TolvanQV\r-Zeza V1", 16), "TolvanQV-Zeza", false,
         ""},
        {"byte 0x80 ends the text", IdentReply("TolvanQV\x80-Zeza", 13), "TolvanQV-Zeza", false, ""},
        {"loader text", IdentReply("TolvanQV", 7), "TolvanQV-Zeza", false, ""},
        {"n limits the text", IdentReply(full, 7), "TolvanQV", true, "TolvanQV"},
        {"other text", IdentReply("Xolvan", 5), "TolvanQV", false, ""},
    };
    for (Case& c : cases) {
        std::string expected = c.expected;
        const int r = MatchIdentText(c.packet.data(), c.packet.size(), expected, 24);
        if (c.matches) {
            EXPECT_EQ(r, 0) << c.what;
            EXPECT_EQ(expected, c.after) << c.what;
        } else {
            EXPECT_NE(r, 0) << c.what;
            EXPECT_NE(r, 15) << c.what;
            EXPECT_EQ(expected, c.expected) << c.what << ": the buffer keeps the expected text";
        }
    }
}

TEST(MatchIdentText, NotAnIdentificationReply) {
    std::string expected = "TolvanQV";
    Bytes noText = IdentReply("TolvanQV", 0);
    Bytes wrongSig = IdentReply("TolvanQV", 7);
    wrongSig[2] = 0x36;
    const Bytes tiny = {0xA3, 0xA5};
    EXPECT_EQ(MatchIdentText(noText.data(), noText.size(), expected, 24), 15);
    EXPECT_EQ(MatchIdentText(wrongSig.data(), wrongSig.size(), expected, 24), 15);
    EXPECT_EQ(MatchIdentText(tiny.data(), tiny.size(), expected, 24), 15);
    // n promises more text than arrived: only the bytes that are there are read.
    Bytes truncated = IdentReply("TolvanQV", 200);
    EXPECT_EQ(MatchIdentText(truncated.data(), truncated.size(), expected, 24), 0);
    EXPECT_EQ(expected, "TolvanQV");
    Bytes header = IdentReply("", 200);
    expected = "TolvanQV";
    EXPECT_NE(MatchIdentText(header.data(), header.size(), expected, 24), 0);
}

TEST(InfoPacket, RecognisedByCommandAndValidByItsSum) {
    Bytes good = {0xFD, 0x30, 0x06, 0x10, 0x00, 0x40, 0x00, 0};
    unsigned sum = 0;
    for (size_t i = 0; i < 7; ++i)
        sum += good[i];
    good[7] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    EXPECT_TRUE(IsInfoPacket(good.data(), good.size()));
    EXPECT_TRUE(InfoPacketValid(good.data(), good.size()));
    Bytes off = good;
    off[7] = static_cast<uint8_t>(off[7] + 1); // adds up to 1
    EXPECT_TRUE(IsInfoPacket(off.data(), off.size()));
    EXPECT_FALSE(InfoPacketValid(off.data(), off.size()));
    EXPECT_FALSE(InfoPacketValid(good.data(), 7)) << "seven bytes cannot carry a check byte";
    const Bytes status = Packet(0x11, {6});
    EXPECT_FALSE(IsInfoPacket(status.data(), status.size()));
    EXPECT_FALSE(IsInfoPacket(good.data(), 0));
}

TEST(IdentifyQuery, IsTheRawTenBytes) {
    const Bytes q(IdentifyQuery.begin(), IdentifyQuery.end());
    EXPECT_EQ(q, (Bytes{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

} // namespace
} // namespace tqv
