#pragma once
// The memory of a simulated chip: erased bytes read 0xFF, and 64 KiB pages come into
// being on their first write, so two 128 MiB chips cost only what has been written.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tqv::sim {

class ChipMemory {
public:
    static constexpr uint32_t PageBytes = 65536;

    // A fresh, erased memory of capacity bytes.
    void Reset(uint64_t capacity);
    // Makes room for capacity bytes, keeping what is stored.
    void Grow(uint64_t capacity);
    uint64_t Capacity() const { return capacity_; }

    // Bytes beyond the capacity read as 0xFF.
    void Read(uint64_t address, uint8_t* out, size_t count) const;
    uint8_t Get(uint64_t address) const;
    // Bytes beyond the capacity are dropped. With andOld set a byte can only clear bits,
    // as programming NOR flash does.
    void Write(uint64_t address, const uint8_t* in, size_t count, bool andOld);
    void Erase();
    bool Blank() const;
    size_t AllocatedPages() const;

    // The 32-bit byte sum and the 16-bit check value of the program over [0, length).
    uint32_t Sum32(uint64_t length) const;
    uint16_t Crc16(uint64_t length) const;

private:
    const uint8_t* PageOrNull(uint64_t page) const;

    std::vector<std::unique_ptr<uint8_t[]>> pages_;
    uint64_t capacity_ = 0;
};

} // namespace tqv::sim
