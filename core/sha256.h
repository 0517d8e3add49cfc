#pragma once
// SHA-256 (FIPS 180-4), for naming the exact bytes a chip was given in its record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tqv {

class Sha256 {
public:
    // portableRounds: the plain C++ rounds even where the processor has its own, so that
    // the tests hold the two against each other.
    explicit Sha256(bool portableRounds = false);
    void Update(const uint8_t* data, size_t size);
    std::array<uint8_t, 32> Final();

private:
    void Blocks(const uint8_t* p, size_t blocks);
    void Block(const uint8_t* p);
    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
    uint64_t total_ = 0;
    bool portable_ = false;
};

// A digest in lower-case hexadecimal.
std::string DigestHex(const std::array<uint8_t, 32>& digest);
// Lower-case hexadecimal digest of the bytes.
std::string Sha256Hex(const uint8_t* data, size_t size);

} // namespace tqv
