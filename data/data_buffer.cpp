#include "data/data_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TQV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQV_ASAN 1
#endif
#endif
#ifdef TQV_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace tqv {

namespace {

// The files of 0xFF that are mapped again and again over the image. A larger file means
// fewer mappings per buffer, a smaller one less to write before the first buffer: writing
// costs about 0.7 ms a MiB, once per process, and each mapping a few microseconds at the
// making and the freeing of every buffer. A program run makes one buffer (a project load
// a second), tests and fuzzers thousands: the first buffer of a process maps a 2 MiB file
// (66 mappings, written in about 1.5 ms), and the buffers after it an 8 MiB one (17).
constexpr size_t FirstFillBytes = size_t{2} << 20;
constexpr size_t LaterFillBytes = size_t{8} << 20;

// data() starts on a cache line, so the wide check loops run on aligned words.
constexpr size_t LineBytes = 64;

int MakeFillFile(size_t bytes) {
    const int fd = memfd_create("tqv-erased-image", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // Written rather than mapped and filled: no page faults, half the time.
    const std::vector<uint8_t> block(size_t{64} << 10, 0xFF);
    for (size_t at = 0; at < bytes; at += block.size()) {
        if (pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) !=
            static_cast<ssize_t>(block.size())) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

struct FillFile {
    int fd;
    size_t bytes;
};

// Each made on first use and never closed: filling one costs more than mapping it.
FillFile FillFor() {
    static std::atomic<bool> first{true};
    if (first.exchange(false)) {
        static const int small = MakeFillFile(FirstFillBytes);
        return {small, FirstFillBytes};
    }
    static const int large = MakeFillFile(LaterFillBytes);
    return {large, LaterFillBytes};
}

} // namespace

DataBuffer::DataBuffer(Backing backing) {
    if (backing == Backing::Mapped && MapErased()) return;
    plain_.reset(new uint8_t[DataBufferSize]);
    bytes_ = plain_.get();
    Erase();
}

DataBuffer::~DataBuffer() {
    Unmap();
}

// Lays out guard page, the image's pages, guard page, with the image placed so that it
// ends as close to the upper guard as the line alignment allows: an index past the end
// faults at once instead of landing in a neighbour's memory. The bytes of the outer pages
// that lie outside the image are poisoned for AddressSanitizer, as a heap array's edges
// would be.
bool DataBuffer::MapErased() {
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || FirstFillBytes % static_cast<size_t>(pageSize) != 0 ||
        LaterFillBytes % static_cast<size_t>(pageSize) != 0)
        return false;
    const size_t page = static_cast<size_t>(pageSize);
    const size_t span = (size_t{DataBufferSize} + page - 1) / page * page;
    const size_t lead = (span - DataBufferSize) / LineBytes * LineBytes;

    const FillFile fill = FillFor();
    if (fill.fd < 0) return false;
    const size_t total = span + 2 * page;
    void* reserved = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return false;
    region_ = static_cast<uint8_t*>(reserved);
    regionBytes_ = total;
    pages_ = region_ + page;
    pageBytes_ = span;
    bool mapped = true;
    for (size_t at = 0; at < span && mapped; at += fill.bytes) {
        const size_t n = std::min(fill.bytes, span - at);
        mapped = mmap(pages_ + at, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fill.fd, 0) != MAP_FAILED;
    }
    if (!mapped) {
        Unmap();
        return false;
    }
    bytes_ = pages_ + lead;
#ifdef TQV_ASAN
    ASAN_POISON_MEMORY_REGION(pages_, lead);
    ASAN_POISON_MEMORY_REGION(bytes_ + DataBufferSize, span - lead - DataBufferSize);
#endif
    return true;
}

void DataBuffer::Unmap() {
    if (region_ == nullptr) return;
#ifdef TQV_ASAN
    // The addresses will be handed out again; they must not stay poisoned. Only the two
    // edges were poisoned: unpoisoning the whole region would write 16 MiB of shadow.
    if (bytes_ != nullptr) {
        const size_t lead = static_cast<size_t>(bytes_ - pages_);
        ASAN_UNPOISON_MEMORY_REGION(pages_, lead);
        ASAN_UNPOISON_MEMORY_REGION(bytes_ + DataBufferSize, pageBytes_ - lead - DataBufferSize);
    }
#endif
    munmap(region_, regionBytes_);
    region_ = pages_ = bytes_ = nullptr;
    regionBytes_ = pageBytes_ = 0;
}

void DataBuffer::Swap(DataBuffer& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(plain_, other.plain_);
    std::swap(region_, other.region_);
    std::swap(regionBytes_, other.regionBytes_);
    std::swap(pages_, other.pages_);
    std::swap(pageBytes_, other.pageBytes_);
}

void DataBuffer::Erase() {
    // Dropping a private file mapping's pages makes them read the file again: 0xFF.
    if (region_ != nullptr && madvise(pages_, pageBytes_, MADV_DONTNEED) == 0) return;
    std::memset(bytes_, 0xFF, DataBufferSize);
}

void DataBuffer::EraseOutside(uint32_t first, uint32_t last) {
    if (first > last || first >= DataBufferSize) {
        Erase();
        return;
    }
    EraseSpan(0, first);
    if (last < DataBufferSize - 1) EraseSpan(size_t{last} + 1, DataBufferSize);
}

void DataBuffer::WillWrite(size_t from, size_t to) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it, which is harmless
#endif
    to = std::min<size_t>(to, DataBufferSize);
    const long pageSize = region_ != nullptr ? sysconf(_SC_PAGESIZE) : 0;
    if (pageSize <= 0 || from >= to) return;
    const auto page = static_cast<size_t>(pageSize);
    // The whole pages of the span as offsets into the mapped pages, which start on a page:
    // the pointer handed on stays one of the mapping's own.
    const auto lead = static_cast<size_t>(bytes_ - pages_);
    const size_t pageFrom = (lead + from) / page * page;
    const size_t pageTo = std::min((lead + to + page - 1) / page * page, pageBytes_);
    madvise(pages_ + pageFrom, pageTo - pageFrom, MADV_POPULATE_WRITE);
}

void DataBuffer::EraseSpan(size_t from, size_t to) {
    if (from >= to) return;
    const long pageSize = region_ != nullptr ? sysconf(_SC_PAGESIZE) : 0;
    if (pageSize > 0) {
        const auto page = static_cast<uintptr_t>(pageSize);
        const auto begin = reinterpret_cast<uintptr_t>(bytes_ + from);
        const auto end = reinterpret_cast<uintptr_t>(bytes_ + to);
        const uintptr_t wholeBegin = (begin + page - 1) / page * page;
        const uintptr_t wholeEnd = end / page * page;
        // The page bounds as offsets into bytes_, so the pointer handed on is bytes_'s own.
        const size_t wholeFrom = from + (wholeBegin - begin);
        const size_t wholeTo = to - (end - wholeEnd);
        if (wholeBegin < wholeEnd && madvise(bytes_ + wholeFrom, wholeTo - wholeFrom, MADV_DONTNEED) == 0) {
            std::memset(bytes_ + from, 0xFF, wholeFrom - from);
            std::memset(bytes_ + wholeTo, 0xFF, to - wholeTo);
            return;
        }
    }
    std::memset(bytes_ + from, 0xFF, to - from);
}

} // namespace tqv
