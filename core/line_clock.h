#pragma once
// The earliest moment written bytes can have crossed a serial line. A queue that reads
// empty only says the bytes have left the program and the driver's buffer; between a
// pseudo-terminal's two ends, or in an adapter's own buffer, they may still wait. No
// byte crosses faster than the line's rate, so until this clock has run out the last
// byte written cannot have left the host, whatever any queue says.

#include <algorithm>
#include <cstdint>

namespace tqv {

// 2,000,000 baud, a start bit, 8 data bits and 2 stop bits.
inline constexpr uint64_t LineBytesPerSecond = 2000000 / 11;

// A byte off the host is not yet in the programmer's hands when the line's time for it
// has run: a USB adapter passes bytes on in 1 ms frames, and the reader at the far end
// takes them when it next looks. Until a frame and a look more have passed, the last
// byte still counts as on its way.
inline constexpr int64_t HandOverNs = 2000000;

class LineClock {
public:
    explicit LineClock(uint64_t bytesPerSecond = LineBytesPerSecond) : rate_(bytesPerSecond) {}

    // length bytes were queued at nowNs (nanoseconds on a clock that never jumps).
    void Wrote(uint64_t length, int64_t nowNs) {
        freeNs_ = std::max(freeNs_, nowNs) + static_cast<int64_t>(length * 1000000000ull / rate_);
    }
    // Bytes that cannot yet be in the far end's hands at nowNs: those the line cannot
    // have carried, and the last of them until the hand-over has passed too.
    uint64_t Left(int64_t nowNs) const {
        if (freeNs_ == 0 || nowNs >= freeNs_ + HandOverNs) return 0;
        if (nowNs >= freeNs_) return 1;
        const uint64_t ns = static_cast<uint64_t>(freeNs_ - nowNs);
        return (ns * rate_ + 999999999ull) / 1000000000ull;
    }
    void Reset() { freeNs_ = 0; }

private:
    uint64_t rate_;
    int64_t freeNs_ = 0;
};

} // namespace tqv
