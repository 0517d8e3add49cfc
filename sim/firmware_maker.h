#pragma once
// Firmware for the simulated programmer and the image files that carry it, written from
// the file layout alone (apart from the host's loader, so that a fault in one does not
// hide behind the same fault in the other).
//
// The firmware the simulated loader accepts: each four-byte word holds three bytes of
// content and a fourth that is never sent (zero in the image). The content opens with
// an identity record: "QVFW", the version's length and text, the number of content
// bytes and their sum from offset 34 on; the rest is filler. The loader starts the new
// firmware only when the record and the sum check, and then identifies with its version.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tqv::sim {

inline constexpr uint16_t DefaultFirmwareEnd = 0x6000; // 16 blocks

// The descrambled firmware (FirmwareImage bytes) for an upgrade that ends at endAddress:
// every block the host sends, each word's fourth byte zero.
std::vector<uint8_t> SimFirmware(const std::string& version, uint16_t endAddress = DefaultFirmwareEnd,
                                 uint32_t seed = 1);

// The version of a received firmware whose identity record and sum check; words are the
// received words as stored (four bytes each, the fourth ignored).
std::optional<std::string> SimFirmwareVersion(const uint8_t* words, size_t length);

struct FirmwareImageParts {
    std::string version;                      // at most 22 characters
    uint16_t endAddress = DefaultFirmwareEnd; // FirmwareEndAddress
    std::vector<uint8_t> firmware;            // descrambled data; its size is FirmwareDataLength
    uint32_t seed = 1;                        // keys, mask word, description and trailer
};

// An image file: magic, header, keys, scrambled data, trailer and sum.
std::vector<uint8_t> BuildFirmwareImage(const FirmwareImageParts& parts);

// The image of SimFirmware(version, endAddress).
std::vector<uint8_t> MakeFirmwareImage(const std::string& version, uint16_t endAddress = DefaultFirmwareEnd);

// "make-firmware --version TEXT [--end-address N] OUT": writes the image file. Returns an
// empty text on success, else the message for the operator.
std::string MakeFirmwareCommand(const std::vector<std::string>& args);

} // namespace tqv::sim
