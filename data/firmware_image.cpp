#include "data/firmware_image.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tqv {

namespace {

namespace ff = firmware_file;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}
uint32_t Sum(const uint8_t* p, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::string FirmwareState::VersionText() const {
    const auto end = std::find(FirmwareVersionText.begin(), FirmwareVersionText.end(), '\0');
    return std::string(FirmwareVersionText.begin(), end);
}

uint32_t FirmwareBlocksSent(const FirmwareState& firmware) {
    if (firmware.FirmwareEndAddress <= firmware.FirmwareStartAddress) return 1;
    const uint32_t units = uint32_t{firmware.FirmwareEndAddress} - firmware.FirmwareStartAddress;
    return (units + FirmwareBlockUnits - 1) / FirmwareBlockUnits;
}

void ForgetFirmwareImage(FirmwareState& firmware) {
    firmware.FirmwareValid = false;
    firmware.FirmwareVersionText.fill(0);
}

bool CheckFirmwareImage(const uint8_t* file, size_t size, FirmwareState& firmware) {
    ForgetFirmwareImage(firmware);
    firmware.FirmwareEndAddress = 0;
    firmware.FirmwareDataLength = 0;
    firmware.FirmwareKeyArea.fill(0);
    // A longer file is no image of this programmer: nothing of it is taken.
    if (size > ff::LargestFile) return false;
    uint8_t* image = firmware.FirmwareImage.data();
    std::fill(firmware.FirmwareImage.begin(), firmware.FirmwareImage.end(), uint8_t{0});
    if (size > 0) std::memcpy(image, file, size);

    if (size < ff::Magic + FirmwareMagic.size()) return false;
    uint32_t sum = 0;
    for (size_t i = 0; i < FirmwareMagic.size(); ++i) {
        const uint8_t stored = image[ff::Magic + i];
        sum += stored;
        const uint8_t plain = stored == 0 ? 0 : static_cast<uint8_t>(stored ^ FirmwareMagicMask);
        if (plain != static_cast<uint8_t>(FirmwareMagic[i])) return false;
    }

    firmware.FirmwareStartAddress = FirmwareStartAddressValue;
    if (size < ff::Version + ff::VersionSize) return false;
    std::memcpy(firmware.FirmwareVersionText.data(), image + ff::Version, ff::VersionSize);
    sum += Sum(image + ff::Version, ff::VersionSize);

    if (size < ff::Description) return false;
    const uint16_t w = U16(image + ff::MaskWord);
    firmware.FirmwareEndAddress = static_cast<uint16_t>(U16(image + ff::EndAddress) ^ w);
    firmware.FirmwareDataLength = static_cast<uint16_t>(U16(image + ff::DataLength) ^ w);
    sum += Sum(image + ff::MaskWord, ff::Description - ff::MaskWord);

    // Everything the header declares must be in the file: a short one would send
    // whatever the buffer held before as firmware.
    const size_t stored = FirmwareStoredLength(firmware.FirmwareDataLength);
    const size_t needed = ff::Overhead + stored;
    if (size < needed) return false;

    sum += Sum(image + ff::Description, ff::DescriptionSize);
    std::memcpy(firmware.FirmwareKeyArea.data(), image + ff::Keys, ff::KeysSize);
    sum += Sum(image + ff::Keys, ff::KeysSize);

    // In place: the output at 4g always trails the input at Data + 4g.
    for (size_t g = 0; g < stored / 4; ++g) {
        const size_t m = g % 1024;
        const uint8_t k0 = firmware.FirmwareKeyArea[4 * m];
        const uint8_t k1 = firmware.FirmwareKeyArea[4 * m + 1];
        const uint8_t* in = image + ff::Data + 4 * g;
        sum += Sum(in, 4);
        uint8_t* out = image + 4 * g;
        const uint8_t b0 = in[0], b1 = in[1], b2 = in[2], b3 = in[3];
        out[0] = b0 ^ k0;
        out[1] = b1 ^ k1;
        out[2] = b2 ^ k0;
        out[3] = b3 ^ k1;
    }
    const size_t trailer = ff::Data + stored;
    sum += Sum(image + trailer, ff::TrailerSize);
    if (U32(image + trailer + ff::TrailerSize) != sum) return false;

    // Blocks past the descrambled data would carry the file's own bytes as firmware.
    if (firmware.FirmwareEndAddress <= firmware.FirmwareStartAddress) return false;
    if (size_t{FirmwareBlocksSent(firmware)} * FirmwareBlockBytes > stored) return false;
    firmware.FirmwareValid = true;
    return true;
}

bool LoadFirmwareImage(const std::string& path, FirmwareState& firmware) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) throw FileError(Fmt(msg::CannotOpenFile.en, path.c_str(), std::strerror(errno)));
    // One byte more than an image may have tells a longer file apart.
    std::vector<uint8_t> bytes(firmware_file::LargestFile + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f.get());
    if (n < bytes.size() && std::ferror(f.get()))
        throw FileError(Fmt(msg::CannotReadFile.en, path.c_str(), std::strerror(errno)));
    return CheckFirmwareImage(bytes.data(), n, firmware);
}

} // namespace tqv
