/*
 * Gives the local wall time and 32-bit numbers from a Mersenne Twister seeded once from
 * std::random_device.
 */
#include "platform/system_seams.h"

#include <ctime>

namespace tqv {

std::tm SystemClock::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

SystemRandom::SystemRandom() : gen_(std::random_device{}()) {}

uint32_t SystemRandom::Next() {
    return static_cast<uint32_t>(gen_());
}

} // namespace tqv
