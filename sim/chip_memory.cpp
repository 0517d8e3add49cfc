/*
 * Keeps a simulated chip as a table of page pointers in which a null entry stands for a page still
 * erased, so reads, blank checks and sums treat it as 0xFF without allocating. Pages come into
 * being in Write alone; Erase and Reset release them. The last page is allocated whole even when
 * the capacity ends inside it, and its tail stays 0xFF because Write clips at the capacity. Both
 * sums go page by page through the program's own routines, with Crc16 joining the partial values
 * by the bit arithmetic below.
 */
#include "sim/chip_memory.h"

#include "data/checksum.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tqv::sim {

namespace {

const uint8_t* ErasedPage() {
    static const std::vector<uint8_t> erased(ChipMemory::PageBytes, 0xFF);
    return erased.data();
}

// The check value is linear over GF(2): running it from state s over n bytes gives the
// value from state 0 over the same bytes XOR the state s moved through n zero bytes.
// That lets the sum of a paged chip be folded page by page with the program's own
// routine. Moving a state through a whole page is one 16x16 bit matrix.
uint16_t StepZeros(uint16_t s, uint64_t n) {
    // One zero byte is one shift, not eight: state 3 becomes 1 XOR 0x4A12 = 0x4A13.
    for (uint64_t i = 0; i < n; ++i)
        s = static_cast<uint16_t>((s >> 1) ^ ((s & 1u) ? 0x4A12u : 0u));
    return s;
}

uint16_t ThroughPage(uint16_t s) {
    // Column j is where bit j alone ends up after a page of zeros. Building the table takes 16
    // times 65536 steps, hence once; after that a page costs at most 16 XORs, and state 5 gives
    // columns[0] ^ columns[2].
    static const std::array<uint16_t, 16> columns = [] {
        std::array<uint16_t, 16> c{};
        for (int j = 0; j < 16; ++j)
            c[j] = StepZeros(static_cast<uint16_t>(1u << j), ChipMemory::PageBytes);
        return c;
    }();
    uint16_t r = 0;
    for (int j = 0; j < 16; ++j)
        if (s & (1u << j)) r ^= columns[j];
    return r;
}

} // namespace

void ChipMemory::Reset(uint64_t capacity) {
    pages_.clear();
    // Grow ignores a capacity that is not larger, so without this a smaller reset would leave the
    // old capacity over an empty page table, and Write would index past its end.
    capacity_ = 0;
    Grow(capacity);
}

void ChipMemory::Grow(uint64_t capacity) {
    if (capacity <= capacity_) return;
    capacity_ = capacity;
    // Rounded up, so 65537 bytes take two pages. New entries are null, which already means erased.
    pages_.resize((capacity + PageBytes - 1) / PageBytes);
}

const uint8_t* ChipMemory::PageOrNull(uint64_t page) const {
    return page < pages_.size() ? pages_[page].get() : nullptr;
}

void ChipMemory::Read(uint64_t address, uint8_t* out, size_t count) const {
    while (count > 0) {
        const uint64_t page = address / PageBytes;
        const size_t at = static_cast<size_t>(address % PageBytes);
        const size_t take = std::min<size_t>(count, PageBytes - at);
        const uint8_t* p = address < capacity_ ? PageOrNull(page) : nullptr;
        if (p != nullptr) {
            // With capacity 100, reading 20 bytes at 90 copies 10 from the page and fills the
            // other 10 with 0xFF.
            const size_t inside = static_cast<size_t>(std::min<uint64_t>(take, capacity_ - address));
            std::memcpy(out, p + at, inside);
            std::memset(out + inside, 0xFF, take - inside);
        } else {
            std::memset(out, 0xFF, take);
        }
        out += take;
        address += take;
        count -= take;
    }
}

uint8_t ChipMemory::Get(uint64_t address) const {
    uint8_t b;
    Read(address, &b, 1);
    return b;
}

void ChipMemory::Write(uint64_t address, const uint8_t* in, size_t count, bool andOld) {
    // Must come before the subtraction below, which would wrap for an address past the end.
    if (address >= capacity_) return;
    count = static_cast<size_t>(std::min<uint64_t>(count, capacity_ - address));
    while (count > 0) {
        const uint64_t page = address / PageBytes;
        const size_t at = static_cast<size_t>(address % PageBytes);
        const size_t take = std::min<size_t>(count, PageBytes - at);
        auto& p = pages_[page];
        if (!p && std::all_of(in, in + take, [](uint8_t b) { return b == 0xFF; })) {
            // Erased bytes over an erased page change nothing: images are mostly such runs.
            in += take;
            address += take;
            count -= take;
            continue;
        }
        if (!p) {
            p = std::make_unique<uint8_t[]>(PageBytes);
            // make_unique hands out zeros, which would read as programmed bytes and which an AND
            // could never raise again.
            std::memset(p.get(), 0xFF, PageBytes);
        }
        // An AND of 0x3C over a stored 0xF0 leaves 0x30; the plain copy can set bits again.
        if (andOld) {
            for (size_t i = 0; i < take; ++i)
                p[at + i] &= in[i];
        } else {
            std::memcpy(p.get() + at, in, take);
        }
        in += take;
        address += take;
        count -= take;
    }
}

void ChipMemory::Erase() {
    // The table keeps its length, since Write indexes it by any address below the capacity.
    for (auto& p : pages_)
        p.reset();
}

bool ChipMemory::Blank() const {
    for (size_t page = 0; page < pages_.size(); ++page) {
        const uint8_t* p = pages_[page].get();
        // Only a missing page can be skipped: an allocated one may hold all 0xFF again after a
        // plain overwrite, so its bytes decide.
        if (p == nullptr) continue;
        const uint64_t start = static_cast<uint64_t>(page) * PageBytes;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(PageBytes, capacity_ - start));
        for (size_t i = 0; i < n; ++i)
            if (p[i] != 0xFF) return false;
    }
    return true;
}

size_t ChipMemory::AllocatedPages() const {
    return static_cast<size_t>(
        std::count_if(pages_.begin(), pages_.end(), [](const auto& p) { return p != nullptr; }));
}

uint32_t ChipMemory::Sum32(uint64_t length) const {
    uint32_t sum = 0;
    for (uint64_t start = 0; start < length; start += PageBytes) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(PageBytes, length - start));
        const uint8_t* p = start < capacity_ ? PageOrNull(start / PageBytes) : nullptr;
        if (p != nullptr && start + n > capacity_) {
            // A page that runs past the chip's end: the bytes after it read erased.
            std::vector<uint8_t> tmp(n);
            Read(start, tmp.data(), n);
            sum += AccSum32(tmp.data(), 0, n - 1);
        } else {
            // The last index is inclusive, hence n - 1. A whole erased page adds 0xFF * 65536 =
            // 16711680; the total wraps at 32 bits.
            sum += p != nullptr ? AccSum32(p, 0, n - 1) : 0xFFu * n;
        }
    }
    return sum;
}

uint16_t ChipMemory::Crc16(uint64_t length) const {
    static const uint16_t erasedPageCrc = PacketCrc(ErasedPage(), 0, PageBytes - 1);
    uint16_t s = 0;
    for (uint64_t start = 0; start < length; start += PageBytes) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(PageBytes, length - start));
        const uint8_t* p = start < capacity_ ? PageOrNull(start / PageBytes) : nullptr;
        std::vector<uint8_t> tmp;
        if (p != nullptr && start + n > capacity_) {
            tmp.resize(n);
            Read(start, tmp.data(), n);
            p = tmp.data();
        }
        const uint16_t pageCrc = p != nullptr     ? PacketCrc(p, 0, n - 1)
                                 : n == PageBytes ? erasedPageCrc
                                                  : PacketCrc(ErasedPage(), 0, n - 1);
        // Only the last piece can be short. For 65636 bytes the first page's value is moved
        // through 100 zero bytes and XORed with the value of those last 100 bytes.
        s = static_cast<uint16_t>((n == PageBytes ? ThroughPage(s) : StepZeros(s, n)) ^ pageCrc);
    }
    return s;
}

} // namespace tqv::sim
