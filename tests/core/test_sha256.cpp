#include "core/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tqv {
namespace {

std::string Digest(const std::string& text, bool portable, size_t piece = 0) {
    Sha256 s(portable);
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if (piece == 0) piece = text.size() + 1;
    for (size_t at = 0; at < text.size(); at += piece)
        s.Update(p + at, std::min(piece, text.size() - at));
    return DigestHex(s.Final());
}

// The vectors of the standard's examples, through both sets of rounds, whole and in
// pieces that cross the 64-byte blocks at every offset.
TEST(Sha256, StandardVectorsOnBothRounds) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
         "rstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        for (bool portable : {false, true})
            for (size_t piece : {size_t{0}, size_t{1}, size_t{63}, size_t{65}, size_t{4096}}) {
                if (piece == 1 && c.text.size() > 10000) continue;
                EXPECT_EQ(Digest(c.text, portable, piece), c.digest)
                    << c.text.size() << " bytes, portable " << portable << ", pieces of " << piece;
            }
}

// Where the processor has its own rounds they must agree with the portable ones on every
// length around the block and padding edges, and on many blocks at once.
TEST(Sha256, ProcessorRoundsAgreeWithPortable) {
    std::mt19937 gen(11);
    std::string text(70000, '\0');
    for (char& ch : text)
        ch = static_cast<char>(gen());
    for (size_t n = 0; n <= 300; ++n)
        ASSERT_EQ(Digest(text.substr(0, n), false), Digest(text.substr(0, n), true)) << n << " bytes";
    EXPECT_EQ(Digest(text, false), Digest(text, true));
    EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()), Digest(text, true));
}

} // namespace
} // namespace tqv
