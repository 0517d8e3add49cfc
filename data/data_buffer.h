#pragma once
// The image of the target chip's memory and the state of the last load. Buffer
// addresses are chip addresses.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace tqv {

inline constexpr uint32_t DataBufferSize = 0x8200001; // one byte more than 130 MiB

class DataBuffer {
public:
    DataBuffer() : bytes_(new uint8_t[DataBufferSize]) { Erase(); }
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    void Erase() { std::memset(bytes_.get(), 0xFF, DataBufferSize); }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    static constexpr uint32_t size() { return DataBufferSize; }
    uint8_t& operator[](uint32_t i) { return bytes_[i]; }
    uint8_t operator[](uint32_t i) const { return bytes_[i]; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

struct LoadState {
    bool DataLoaded = false;
    bool ChipSelected = false;
    uint32_t FileStartAddress = 0;
    uint32_t FileEndAddress = 0;
    uint32_t FileDataSize = 0;
    uint32_t FileAccSum = 0;
    std::string DataFileName;
    uint32_t RangeStart = 0;
    uint32_t RangeEnd = 0; // inclusive
    uint32_t ReadSize = 0; // bytes asked for by the last chip read
};

// The data checksums of the working range and which one the status bar shows.
struct ChecksumState {
    uint32_t ChipAcc32 = 0;
    uint16_t ChipAcc16 = 0;
    uint16_t ChipCrc16 = 0;
    bool ShowFileSum = false;
};

} // namespace tqv
