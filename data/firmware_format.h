#pragma once
// The layout of the programmer firmware image file and the two fixed values that the
// host and the programmer's loader share. The host's loader (data/firmware_image) and
// the simulated programmer's loader and image maker (sim/) read them from here, so the
// two sides cannot drift apart.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tqv {

// Every non-zero byte of the stored magic is XORed with this; a zero byte stays zero.
inline constexpr uint8_t FirmwareMagicMask = 0x5A;
inline constexpr std::array<char, 8> FirmwareMagic = {'T', 'L', '2', 'k', 'F', 'm', 'W', 'r'};

// The pair (entry 2k, entry 2k + 1) scrambles blocks 2k and 2k + 1. 16-bit addresses
// reach block 55 at most.
inline constexpr std::array<uint8_t, 56> BlockScrambleTable = {
    0x37, 0x3F, 0x1D, 0x76, 0x84, 0xB8, 0x42, 0xDA, 0x6B, 0x54, 0x23, 0xDC, 0x21, 0xD6,
    0xD0, 0xDC, 0x9E, 0x54, 0x08, 0xFB, 0x50, 0xF0, 0x3E, 0xD7, 0xD4, 0x14, 0xAC, 0x97,
    0xD3, 0x38, 0xCA, 0x18, 0x07, 0x35, 0x5D, 0x5A, 0xC0, 0x93, 0x48, 0x3F, 0x39, 0x1E,
    0x9E, 0xAC, 0xE5, 0xC2, 0x9A, 0xE9, 0x4B, 0xAF, 0x13, 0xA3, 0x81, 0x5C, 0x85, 0x94,
};

// The scramble pair of a block: T0 for the first and third byte of each word, T1 for
// the second and (sent in place of the image's own) the fourth.
struct ScramblePair {
    uint8_t t0;
    uint8_t t1;
};
inline constexpr ScramblePair BlockScramblePair(uint32_t block) {
    const uint32_t at = (block & ~1u) % BlockScrambleTable.size();
    return {BlockScrambleTable[at], BlockScrambleTable[at + 1]};
}

// Image file offsets; multi-byte values are little-endian, the header words XORed with
// the mask word W.
namespace firmware_file {
inline constexpr size_t Magic = 0;
inline constexpr size_t Unused = 8; // two bytes, not summed
inline constexpr size_t Version = 10;
inline constexpr size_t VersionSize = 22;
inline constexpr size_t MaskWord = 32;
inline constexpr size_t EndAddress = 34;
inline constexpr size_t DataLength = 40;
inline constexpr size_t Description = 42;
inline constexpr size_t DescriptionSize = 64;
inline constexpr size_t Keys = 106;
inline constexpr size_t KeysSize = 3240;
inline constexpr size_t Data = 3346;
inline constexpr size_t TrailerSize = 838;
inline constexpr size_t SumSize = 4;
// Bytes of a file besides its scrambled data.
inline constexpr size_t Overhead = Data + TrailerSize + SumSize; // 4188
inline constexpr size_t LargestFile = 65536;
} // namespace firmware_file

inline constexpr size_t FirmwareImageSize = 65536;
inline constexpr size_t FirmwareKeyAreaSize = 4096;
inline constexpr size_t FirmwareVersionSize = 32;
inline constexpr uint16_t FirmwareStartAddressValue = 0x2000;
// One block: 1024 programmer address units, 512 four-byte words, 2048 bytes.
inline constexpr uint32_t FirmwareBlockUnits = 1024;
inline constexpr size_t FirmwareBlockBytes = 2048;
inline constexpr uint8_t FirmwareBlockMarker = 0x0F; // byte 5 of every block request

// The stored length of the scrambled data: whole chunks of 16 bytes.
inline constexpr size_t FirmwareStoredLength(uint32_t dataLength) {
    return (size_t{dataLength} + 15) / 16 * 16;
}

} // namespace tqv
