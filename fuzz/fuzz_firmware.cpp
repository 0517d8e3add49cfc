// Firmware image files of any shape must be checked without a fault and without a
// read or write outside the file's bytes and the image buffer; what passes must cover
// every block an upgrade would send.
#include "data/firmware_image.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto firmware = std::make_unique<tqv::FirmwareState>();
    // A buffer of exactly the input's size, so the sanitizers see a read past its end.
    const std::vector<uint8_t> file(data, data + size);
    const bool valid = tqv::CheckFirmwareImage(file.data(), file.size(), *firmware);
    if (valid) {
        const size_t covered = tqv::FirmwareStoredLength(firmware->FirmwareDataLength);
        if (size > tqv::firmware_file::LargestFile || size < tqv::firmware_file::Overhead + covered ||
            tqv::FirmwareBlocksSent(*firmware) * tqv::FirmwareBlockBytes > covered)
            std::abort();
    }
    if (firmware->FirmwareVersionText.back() != 0) std::abort();
    return 0;
}
