#include "core/line_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tqv {
namespace {

constexpr int64_t Ms = 1000000;
constexpr int64_t T0 = 1000 * Ms; // any moment after the clock's start

// 1818 bytes take the line 9.999 ms at 2,000,000 baud and 11 bits a byte.
TEST(LineClock, CountsWhatTheLineHasNotCarriedAndTheLastByteUntilItIsHandedOver) {
    LineClock clock;
    EXPECT_EQ(clock.Left(T0), 0u) << "nothing written";
    clock.Wrote(1818, T0);
    const int64_t lineEnd = T0 + 1818ll * 1000000000ll / static_cast<int64_t>(LineBytesPerSecond);
    struct Case {
        int64_t at;
        uint64_t left;
    };
    for (const Case c : {Case{T0, 1818}, Case{T0 + 5 * Ms, 909}, Case{lineEnd - 1, 1}, Case{lineEnd, 1},
                         Case{lineEnd + HandOverNs - 1, 1}, Case{lineEnd + HandOverNs, 0},
                         Case{lineEnd + 60000 * Ms, 0}})
        EXPECT_EQ(clock.Left(c.at), c.left) << "at " << (c.at - T0) << " ns";
}

TEST(LineClock, QueuesWritesBehindEachOtherAndStartsAfreshAfterAPause) {
    LineClock clock;
    clock.Wrote(1818, T0);
    clock.Wrote(1818, T0 + 1 * Ms); // behind the first: both end near 20 ms
    EXPECT_EQ(clock.Left(T0 + 10 * Ms), 1818u); // the second write's, all of it
    EXPECT_EQ(clock.Left(T0 + 20 * Ms + HandOverNs), 0u);
    // A write after the line has idled starts at its own moment, not at the old end.
    const int64_t later = T0 + 500 * Ms;
    clock.Wrote(1818, later);
    EXPECT_EQ(clock.Left(later), 1818u);
    EXPECT_EQ(clock.Left(later + 10 * Ms + HandOverNs), 0u);
    clock.Reset();
    EXPECT_EQ(clock.Left(later), 0u);
}

} // namespace
} // namespace tqv
