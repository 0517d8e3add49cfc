#pragma once
// What the benchmark programs share: the best time of a few runs, a shell command that
// must succeed (the references: objcopy, cp, sync), and the goal line scripts/bench.sh
// collects.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace tqv::bench {

inline double Seconds(const std::function<void()>& f, int runs = 3) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// Prints "GOAL <name> <figure> <goal> PASS|MISS", the one line of a goal that
// scripts/bench.sh collects, and returns whether it was met. name is one word; the goal
// reads "<=1.01" or ">=6". A figure that could not be measured (NaN) misses.
inline bool Goal(const std::string& name, double figure, const char* relation, double goal) {
    const bool atMost = relation[0] == '<';
    const bool met = figure == figure && (atMost ? figure <= goal : figure >= goal);
    std::printf("GOAL %s %.6g %s%.6g %s\n", name.c_str(), figure, atMost ? "<=" : ">=", goal,
                met ? "PASS" : "MISS");
    std::fflush(stdout);
    return met;
}

inline void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

} // namespace tqv::bench
