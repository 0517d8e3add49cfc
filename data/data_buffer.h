#pragma once
// The image of the target chip's memory and the state of the last load. Buffer
// addresses are chip addresses.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace tqv {

inline constexpr uint32_t DataBufferSize = 0x8200001; // one byte more than 130 MiB

// One contiguous array that readers and writers use through raw pointers. Filling 130 MiB
// with 0xFF on every start and every load made creating a station cost about 100 ms, so
// where the system allows it the erased image is copy-on-write pages of a small file of
// 0xFF: untouched pages read 0xFF from shared pages, a write copies only its page, and
// Erase() drops the copies. Where the mapping cannot be made the array is plain memory
// filled the old way; either way every byte reads 0xFF after creation and after Erase().
class DataBuffer {
public:
    enum class Backing {
        Mapped, // copy-on-write pages of 0xFF, or plain memory when they cannot be mapped
        Plain,  // plain memory filled with 0xFF
    };

    DataBuffer() : DataBuffer(Backing::Mapped) {}
    explicit DataBuffer(Backing backing);
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    void Erase();
    // Erases every byte outside first..last (inclusive) and leaves those inside alone:
    // pages the image does not hold go back to the shared erased ones, so this costs
    // little whatever the size of what is erased.
    void EraseOutside(uint32_t first, uint32_t last);
    // Exchanges the two images without copying, so that an image built aside becomes
    // this buffer in one step. References to either buffer stay valid.
    void Swap(DataBuffer& other) noexcept;
    // Says that bytes [from, to) are about to be written: their copy-on-write pages are
    // made in one step rather than one fault each. Changes no byte; a hint only.
    void WillWrite(size_t from, size_t to);
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    static constexpr uint32_t size() { return DataBufferSize; }
    uint8_t& operator[](uint32_t i) { return bytes_[i]; }
    uint8_t operator[](uint32_t i) const { return bytes_[i]; }
    // Whether the copy-on-write pages are in use (false: plain memory).
    bool Mapped() const { return region_ != nullptr; }

private:
    bool MapErased();
    void EraseSpan(size_t from, size_t to); // [from, to)
    void Unmap();

    uint8_t* bytes_ = nullptr;
    std::unique_ptr<uint8_t[]> plain_;
    // The mapped form: a reserved region of guard page, pages of 0xFF, guard page.
    uint8_t* region_ = nullptr;
    size_t regionBytes_ = 0;
    uint8_t* pages_ = nullptr;
    size_t pageBytes_ = 0;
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
    // Data bytes of the last loaded file that lie beyond the chip's end: the image the
    // chip gets is cut by that much.
    uint64_t FileBytesLeftOut = 0;
};

// The data checksums of the working range and which one the status bar shows.
struct ChecksumState {
    uint32_t ChipAcc32 = 0;
    uint16_t ChipAcc16 = 0;
    uint16_t ChipCrc16 = 0;
    bool ShowFileSum = false;
};

} // namespace tqv
