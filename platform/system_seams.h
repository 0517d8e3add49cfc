#pragma once
// The wall clock and the random source of the running program; tests use fixed ones.

#include "core/seams.h"

#include <random>

namespace tqv {

class SystemClock : public Clock {
public:
    std::tm Now() override;
};

class SystemRandom : public RandomSource {
public:
    SystemRandom();
    uint32_t Next() override;

private:
    std::mt19937 gen_;
};

} // namespace tqv
