/*
 * Checks the byte layout of project files: strings with a length and scrambled characters, filler
 * and key bytes drawn at random, data pairs under a two-byte key, and the reader that takes them
 * back. Writer output is copied into a vector and read again through a memory source, so the tests
 * compare exact bytes without touching the disk. Where the draws decide the result, ScriptedRandom
 * supplies them in order. Input cut short must raise FileError, and pair data that arrived before
 * the cut must stay in the buffer.
 */
#include "core/errors.h"
#include "data/project_file.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tqv {
namespace {

// Hands out the values it was given, then fails the test.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<uint32_t> v) : values(std::move(v)) {}
    std::deque<uint32_t> values;
    uint32_t Next() override {
        if (values.empty()) {
            ADD_FAILURE() << "random source drawn more often than expected";
            // ADD_FAILURE does not leave the function, so a value still has to be returned.
            return 0;
        }
        const uint32_t v = values.front();
        values.pop_front();
        return v;
    }
};

std::vector<uint8_t> Encode(std::string_view text) {
    test::SeededRandom random;
    ProjectWriter out(random, Edition::English);
    WriteProjectString(out, text);
    return out.Copy();
}

// The name given to the reader is the one its errors quote; the cut-string test searches for it.
std::string Decode(const std::vector<uint8_t>& bytes) {
    ProjectMemorySource src(bytes.data(), bytes.size());
    ProjectReader in(src, "x.BNP", Edition::English);
    return ReadProjectString(in);
}

TEST(ProjectString, EncodesLengthScrambledCharactersAndTerminator) {
    EXPECT_EQ(Encode(""), (std::vector<uint8_t>{0x00, 0x00, 0x00}));
    // Length 1: key (1 ^ mask) | 0x80.
    const uint8_t k1 = ((1 ^ ProjectStringMask) | 0x80);
    // Length 1 in two bytes, low byte first, then the character XORed with the key, then a
    // terminator that is not scrambled.
    EXPECT_EQ(Encode("A"), (std::vector<uint8_t>{0x01, 0x00, static_cast<uint8_t>('A' ^ k1), 0x00}));
    // The key depends on the low byte of the length only, and always has bit 7 set.
    for (size_t length :
         {size_t{0}, size_t{0x7F}, size_t{0x80}, size_t{0xFF}, size_t{0x100}, size_t{0x17F}}) {
        const uint8_t k = ProjectStringKey(length);
        EXPECT_EQ(k & 0x80, 0x80) << length;
        // For example 0x17F & 0xFF is 0x7F, so lengths 383 and 127 share a key.
        EXPECT_EQ(k, ProjectStringKey(length & 0xFF)) << length;
    }
    const std::vector<uint8_t> magic = Encode(ProjectMagic);
    // 2 length bytes + 13 characters + 1 terminator. An assertion, because the indexes below need
    // that size.
    ASSERT_EQ(magic.size(), 16u);
    EXPECT_EQ(magic[0], 13);
    EXPECT_EQ(magic[1], 0);
    EXPECT_EQ(magic[2], 'T' ^ ProjectStringKey(13));
    EXPECT_EQ(magic[15], 0);
}

TEST(ProjectString, RoundTripsEveryLengthTheFieldHolds) {
    // 255 and 256 straddle the carry into the high length byte; 0xFFFF is the largest length two
    // bytes can hold.
    for (size_t length : {size_t{0}, size_t{1}, size_t{13}, size_t{255}, size_t{256}, size_t{0xFFFF}}) {
        std::string text(length, '\0');
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(i * 7 + 3); // every byte value, 0 and 0xFF included
        const std::vector<uint8_t> bytes = Encode(text);
        EXPECT_EQ(bytes.size(), length + 3);
        EXPECT_EQ(Decode(bytes), text) << length;
    }
}

TEST(ProjectString, ATextTooLongForTheLengthFieldIsRefused) {
    test::SeededRandom random;
    ProjectWriter out(random, Edition::English);
    EXPECT_THROW(WriteProjectString(out, std::string(0x10000, 'x')), CommandError);
    // The length is refused before anything is written, so no partial string is left in the
    // output.
    EXPECT_EQ(out.size(), 0u);
}

TEST(ProjectString, AStringCutShortThrowsNamingTheFile) {
    // The three cuts fall inside the length field, inside the characters (2 of 5 present), and
    // just before the terminator (both characters present).
    for (const std::vector<uint8_t>& cut :
         {std::vector<uint8_t>{0x05}, std::vector<uint8_t>{0x05, 0x00, 1, 2},
          std::vector<uint8_t>{0x02, 0x00, 1, 2}}) {
        try {
            Decode(cut);
            ADD_FAILURE() << "no error for " << cut.size() << " bytes";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("\"x.BNP\""), std::string::npos) << e.what();
        }
    }
}

TEST(ProjectRandom, FillerIsUniformOverZeroTo254AndNever255) {
    // 0xFFFFFFFF would be the one value too many for 255 equal shares: it is drawn again.
    ScriptedRandom random({0xFFFFFFFFu, 254, 255, 0xFFFFFFFEu, 509});
    // Each byte is the draw modulo 255. The first call rejects 0xFFFFFFFF and uses 254; then 255
    // gives 0, 0xFFFFFFFE gives 254 and 509 - 255 gives 254. Four bytes use up the five draws.
    EXPECT_EQ(RandomFillerByte(random), 254);
    EXPECT_EQ(RandomFillerByte(random), 0);
    EXPECT_EQ(RandomFillerByte(random), 254);
    EXPECT_EQ(RandomFillerByte(random), 254);
    EXPECT_TRUE(random.values.empty());
}

TEST(ProjectRandom, AZeroKeyByteIsReplaced) {
    // 0 and 255 both reduce to 0 modulo 255. The zeros are substituted, not drawn again: a third
    // draw would fail the script.
    ScriptedRandom zeros({0, 255});
    const DataKey a = DrawDataKey(zeros);
    EXPECT_EQ(a.K0, ProjectKey0Substitute);
    EXPECT_EQ(a.K1, ProjectKey1Substitute);
    // XOR with a zero key byte would leave its half of the data unscrambled.
    EXPECT_NE(ProjectKey0Substitute, 0);
    EXPECT_NE(ProjectKey1Substitute, 0);
    ScriptedRandom other({17, 200});
    const DataKey b = DrawDataKey(other);
    EXPECT_EQ(b.K0, 17);
    EXPECT_EQ(b.K1, 200);
}

TEST(ProjectPairs, CountAndFit) {
    struct Case {
        uint32_t start, end;
        // Expected count is floor((end - start) / 2) - start + 1, or 0 when that is not positive.
        // For 2..10 it is 4 - 2 + 1 = 3 pairs, read from byte 4.
        uint64_t pairs;
        // The end is checked even when there are no pairs: 0x8200000 is still accepted there,
        // 0x8200001 is not.
        bool fits;
    } cases[] = {
        {0, 0, 1, true}, // one byte more than the range
        {0, 1, 1, true},
        {0, 2, 2, true},
        {0, 0x7FFF, 0x4000, true},          // 32 KiB
        {0, 0x81FFFFF, 0x4100000, true},    // the last pair ends at the buffer's last byte
        {0, 0x8200000, 0x4100001, false},   // an even end would read one byte past it
        {0, 0xFFFFFFFF, 0x80000000, false}, // a chip size of 0
        {2, 10, 3, true},                   // a start other than 0 doubles it
        {3, 4, 0, true},                    // not positive: no pairs
        {5, 3, 0, true},                    // end below start
        {0x8200000, 0x8200000, 0, true},
        {0x2000000, 0x8200000, 0x1100001, true},
        {0x3000000, 0x8200001, 0, false}, // end outside the buffer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectPairCount(c.start, c.end), c.pairs) << c.start << ".." << c.end;
        EXPECT_EQ(ProjectRangeFits(c.start, c.end), c.fits) << c.start << ".." << c.end;
    }
}

// Each test gets a fresh buffer, whose untouched bytes are expected to read 0xFF.
class ProjectPairData : public ::testing::Test {
protected:
    DataBuffer buffer{DataBuffer::Backing::Plain};
};

TEST_F(ProjectPairData, PairsRoundTripUnderTheKeyFromTheDoubledStart) {
    for (uint32_t i = 0; i < 64; ++i)
        buffer[i] = static_cast<uint8_t>(i * 37);
    test::SeededRandom random;
    ProjectWriter out(random, Edition::English);
    const DataKey key{0x5A, 0xC3};
    out.DataPairs(buffer, 3, 40, key); // floor(37 / 2) - 3 + 1 = 16 pairs from index 6
    const std::vector<uint8_t> bytes = out.Copy();
    ASSERT_EQ(bytes.size(), 32u);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[i], buffer[static_cast<uint32_t>(6 + i)] ^ (i % 2 ? 0xC3 : 0x5A)) << i;

    DataBuffer back(DataBuffer::Backing::Plain);
    ProjectMemorySource src(bytes.data(), bytes.size());
    ProjectReader in(src, "x.BNP", Edition::English);
    // The pairs carry no range or key, so reading needs the same start, end and key as writing.
    // The 32 bytes land at 6 to 37 and the rest stays 0xFF.
    ReadDataPairs(in, back, 3, 40, key);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(back[i], (i >= 6 && i < 38) ? buffer[i] : 0xFF) << i;
}

TEST_F(ProjectPairData, ACutDataSectionKeepsWhatArrivedAndThrows) {
    // Large enough to pass the reader's buffer and go straight into the image.
    const uint32_t end = 0x3FFFF;
    // The range asks for 0x20000 pairs, or 0x40000 bytes. The file ends one byte after the halfway
    // point, which splits a pair.
    std::vector<uint8_t> file(0x20001);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i);
    ProjectMemorySource src(file.data(), file.size());
    ProjectReader in(src, "cut.BNP", Edition::English);
    EXPECT_THROW(ReadDataPairs(in, buffer, 0, end, DataKey{1, 2}), FileError);
    // 0x20000 is the first half of the split pair: it is kept, unscrambled with the first key
    // byte.
    for (uint32_t i : {0u, 1u, 0x1FFFFu, 0x20000u})
        EXPECT_EQ(buffer[i], static_cast<uint8_t>(i) ^ (i % 2 ? 2 : 1)) << i;
    EXPECT_EQ(buffer[0x20001], 0xFF);
    EXPECT_EQ(buffer[end], 0xFF);
}

TEST(ProjectReader, ReadsLittleEndianAcrossItsOwnBufferAndStopsAtTheEnd) {
    std::vector<uint8_t> file(70000);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i * 13);
    ProjectMemorySource src(file.data(), file.size());
    // The edition selects the language of the error text compared at the end.
    ProjectReader in(src, "r.BNP", Edition::Chinese);
    in.Skip(65534);
    // A u32 that straddles the end of the first buffer fill.
    const uint32_t want = uint32_t{file[65534]} | uint32_t{file[65535]} << 8 | uint32_t{file[65536]} << 16 |
                          uint32_t{file[65537]} << 24;
    EXPECT_EQ(in.U32(), want);
    EXPECT_EQ(in.U16(), static_cast<uint16_t>(file[65538] | file[65539] << 8));
    std::vector<uint8_t> rest(10000);
    // The reads above end at 65540, so 4460 bytes remain. Read returns that short count instead of
    // throwing, unlike U8 below.
    EXPECT_EQ(in.Read(rest.data(), rest.size()), 70000u - 65540u);
    try {
        in.U8();
        ADD_FAILURE() << "read past the end";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "工程文件\"r.BNP\"不完整，加载已停止！");
    }
}

} // namespace
} // namespace tqv
