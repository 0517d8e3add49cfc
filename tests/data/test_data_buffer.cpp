// The image buffer reads 0xFF everywhere after creation and after Erase(), whichever way
// it is kept, and the copy-on-write form costs only the pages that have been written.
#include "data/data_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TQV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQV_TEST_ASAN 1
#endif
#endif

namespace tqv {
namespace {

// The first index that does not read 0xFF, or the size when there is none. Every byte is
// looked at: an erase that misses one page must not pass.
uint32_t FirstNotErased(const DataBuffer& buf) {
    static const std::vector<uint8_t> erased(1 << 16, 0xFF);
    for (uint32_t at = 0; at < DataBufferSize; at += erased.size()) {
        const uint32_t n = std::min<uint32_t>(erased.size(), DataBufferSize - at);
        if (std::memcmp(buf.data() + at, erased.data(), n) == 0) continue;
        for (uint32_t i = at; i < at + n; ++i)
            if (buf[i] != 0xFF) return i;
    }
    return DataBufferSize;
}

// Private copies of pages the kernel holds for the buffer's range, in KiB.
long CopiedKiB(const DataBuffer& buf) {
    const auto first = reinterpret_cast<uintptr_t>(buf.data());
    const uintptr_t last = first + DataBufferSize;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    long kib = 0;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find(':') == std::string::npos || line.find(':') > line.find(' ')) {
            head >> std::hex >> start >> dash >> end;
            inside = dash == '-' && start < last && end > first;
        } else if (inside && line.rfind("Anonymous:", 0) == 0) {
            kib += std::stol(line.substr(10));
        }
    }
    return kib;
}

// Spans that a reader or a chip read may write: the edges, a page edge, the first
// mapping's edge (somewhere in the page below 1 MiB) and the last KiBs.
struct Span {
    uint32_t at, length;
};
const Span Spans[] = {{0, 1},
                      {4095, 2},
                      {0x100000 - 0x2000, 0x4000},
                      {DataBufferSize / 2, 1},
                      {DataBufferSize - 5000, 4999},
                      {DataBufferSize - 1, 1}};

uint8_t Pattern(uint32_t i) {
    return static_cast<uint8_t>(i % 251);
} // never 0xFF

bool Written(uint32_t i) {
    for (const Span& s : Spans)
        if (i >= s.at && i - s.at < s.length) return true;
    return false;
}

void WriteSpans(DataBuffer& buf) {
    for (const Span& s : Spans)
        for (uint32_t i = s.at; i < s.at + s.length; ++i)
            buf[i] = Pattern(i);
}

class DataBufferBacking : public ::testing::TestWithParam<DataBuffer::Backing> {};

TEST_P(DataBufferBacking, ReadsErasedAfterCreationAndAfterErase) {
    auto buf = std::make_unique<DataBuffer>(GetParam());
    EXPECT_EQ(FirstNotErased(*buf), DataBufferSize);

    WriteSpans(*buf);
    for (const Span& s : Spans) {
        for (uint32_t i = s.at; i < s.at + s.length; ++i)
            ASSERT_EQ((*buf)[i], Pattern(i)) << i;
        // A write stays in its byte: the neighbours still read erased.
        for (uint64_t n : {uint64_t{s.at} - 1, uint64_t{s.at} + s.length})
            if (n < DataBufferSize && !Written(static_cast<uint32_t>(n))) {
                EXPECT_EQ((*buf)[static_cast<uint32_t>(n)], 0xFF) << n;
            }
    }

    buf->Erase();
    EXPECT_EQ(FirstNotErased(*buf), DataBufferSize);
    // Erased pages take writes again.
    WriteSpans(*buf);
    EXPECT_EQ((*buf)[DataBufferSize - 1], Pattern(DataBufferSize - 1));
    buf->Erase();
    EXPECT_EQ(FirstNotErased(*buf), DataBufferSize);
}

TEST_P(DataBufferBacking, TwoBuffersAreIndependent) {
    auto a = std::make_unique<DataBuffer>(GetParam());
    auto b = std::make_unique<DataBuffer>(DataBuffer::Backing::Mapped);
    WriteSpans(*a);
    EXPECT_EQ(FirstNotErased(*b), DataBufferSize);
    (*b)[0x100000] = 0x5A;
    (*b)[DataBufferSize - 1] = 0xA5;
    a->Erase();
    EXPECT_EQ((*b)[0x100000], 0x5A);
    EXPECT_EQ((*b)[DataBufferSize - 1], 0xA5);
    EXPECT_EQ(FirstNotErased(*a), DataBufferSize);
    // A buffer made after one has gone sees none of its bytes.
    WriteSpans(*a);
    a.reset();
    a = std::make_unique<DataBuffer>(GetParam());
    EXPECT_EQ(FirstNotErased(*a), DataBufferSize);
}

// What a project load keeps: the bytes of its range, to the byte, whatever pages the
// range starts and ends in; every other byte reads erased.
TEST_P(DataBufferBacking, EraseOutsideKeepsExactlyTheRange) {
    const struct {
        uint32_t first, last;
    } ranges[] = {
        {0, DataBufferSize - 1}, // the whole image: nothing erased
        {0, 0},                  // one byte at each end
        {DataBufferSize - 1, DataBufferSize - 1},
        {4095, 4096},        // across a page boundary
        {4096, 8191},        // exactly one page
        {0x10001, 0x7FFFFE}, // mid-page to mid-page
        {5, 4},              // empty: all erased
    };
    auto buf = std::make_unique<DataBuffer>(GetParam());
    for (const auto& r : ranges) {
        SCOPED_TRACE(::testing::Message() << r.first << ".." << r.last);
        WriteSpans(*buf);
        for (uint32_t i : {r.first, r.last})
            if (i < DataBufferSize) (*buf)[i] = Pattern(i);
        buf->EraseOutside(r.first, r.last);
        const auto inside = [&](uint64_t i) { return r.first <= r.last && i >= r.first && i <= r.last; };
        for (const Span& sp : Spans)
            for (uint64_t i = sp.at; i < uint64_t{sp.at} + sp.length; ++i)
                ASSERT_EQ((*buf)[static_cast<uint32_t>(i)],
                          inside(i) ? Pattern(static_cast<uint32_t>(i)) : 0xFF)
                    << i;
        for (uint32_t i : {r.first, r.last}) {
            if (i < DataBufferSize) {
                ASSERT_EQ((*buf)[i], inside(i) ? Pattern(i) : 0xFF) << i;
            }
        }
        buf->Erase();
    }
}

// The write hint makes pages, never changes a byte: written spans keep their bytes, the
// rest reads erased, whatever range (to the end, past it, empty) is hinted.
TEST_P(DataBufferBacking, WriteHintChangesNoByte) {
    auto buf = std::make_unique<DataBuffer>(GetParam());
    WriteSpans(*buf);
    const struct {
        size_t from, to;
    } hints[] = {{0, 1 << 20},
                 {4095, 4097},
                 {0x10001, 0x7FFFFE},
                 {DataBufferSize - 5000, DataBufferSize},
                 {DataBufferSize - 1, size_t{DataBufferSize} + (1 << 20)},
                 {100, 100},
                 {200, 100}};
    for (const auto& h : hints)
        buf->WillWrite(h.from, h.to);
    for (const Span& sp : Spans)
        for (uint32_t i = sp.at; i < sp.at + sp.length; ++i)
            ASSERT_EQ((*buf)[i], Pattern(i)) << i;
    buf->Erase();
    buf->WillWrite(0, DataBufferSize);
    EXPECT_EQ(FirstNotErased(*buf), DataBufferSize);
    buf->Erase();
    EXPECT_EQ(FirstNotErased(*buf), DataBufferSize);
}

INSTANTIATE_TEST_SUITE_P(, DataBufferBacking,
                         ::testing::Values(DataBuffer::Backing::Mapped, DataBuffer::Backing::Plain),
                         [](const auto& info) {
                             return info.param == DataBuffer::Backing::Mapped ? "Mapped" : "Plain";
                         });

// What makes a station cheap: nothing is copied until it is written, reading copies
// nothing, and Erase() gives the copies back.
TEST(DataBuffer, CopiesOnlyWrittenPagesAndErasingFreesThem) {
    DataBuffer buf;
    ASSERT_TRUE(buf.Mapped()) << "the copy-on-write pages could not be mapped";
    EXPECT_EQ(CopiedKiB(buf), 0);
    EXPECT_EQ(FirstNotErased(buf), DataBufferSize);
    EXPECT_EQ(CopiedKiB(buf), 0);

    const long page = 4096; // the smallest page; a larger one only raises the count
    for (uint32_t i = 0; i < 100; ++i)
        buf[i * 0x100000 + 17] = 0;
    EXPECT_GE(CopiedKiB(buf), 100 * page / 1024);
    EXPECT_LE(CopiedKiB(buf), 100 * 64);

    buf.Erase();
    EXPECT_EQ(CopiedKiB(buf), 0);
    EXPECT_EQ(FirstNotErased(buf), DataBufferSize);
}

// An index past the end faults at once instead of landing in other memory; under
// AddressSanitizer so does the first byte past either end.
TEST(DataBufferDeathTest, StoresOutsideTheBufferFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DataBuffer buf;
    ASSERT_TRUE(buf.Mapped());
    volatile uint8_t* p = buf.data();
    EXPECT_DEATH(p[DataBufferSize + 64] = 1, "");
#ifdef TQV_TEST_ASAN
    EXPECT_DEATH(p[DataBufferSize] = 1, "use-after-poison");
    EXPECT_DEATH(p[-1] = 1, "use-after-poison");
#endif
}

} // namespace
} // namespace tqv
