#pragma once
// The programmer firmware the host carries: the image file read once at start-up,
// checked and descrambled, ready to be sent block by block.

#include "data/firmware_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tqv {

struct FirmwareState {
    // The file as read; after a good check its first bytes hold the descrambled firmware.
    std::array<uint8_t, FirmwareImageSize> FirmwareImage{};
    bool FirmwareValid = false;
    // 22 bytes from the file, always followed by at least ten zeros.
    std::array<char, FirmwareVersionSize> FirmwareVersionText{};
    uint16_t FirmwareStartAddress = FirmwareStartAddressValue;
    uint16_t FirmwareEndAddress = 0; // exclusive
    uint16_t FirmwareDataLength = 0;
    std::array<uint8_t, FirmwareKeyAreaSize> FirmwareKeyArea{};

    // The version text up to its first zero; empty when no image with a good magic was read.
    std::string VersionText() const;
};

// Blocks an upgrade with this image sends: the first one always, then one per 1024
// address units up to the end address.
uint32_t FirmwareBlocksSent(const FirmwareState& firmware);

// Checks and descrambles an image file's bytes into firmware. The file is valid when its
// magic and its sum match, when it holds everything its header declares within 65,536
// bytes, and when its data cover every block from the start address to the end address.
// The version text is taken as soon as the magic matches, before anything else is
// checked. Returns FirmwareValid.
bool CheckFirmwareImage(const uint8_t* file, size_t size, FirmwareState& firmware);

// Reads the file and checks it as above; a file that cannot be opened or read throws
// FileError. No message is shown either way.
bool LoadFirmwareImage(const std::string& path, FirmwareState& firmware);

// Marks the image not valid (a missing file): no version, nothing to send.
void ForgetFirmwareImage(FirmwareState& firmware);

} // namespace tqv
