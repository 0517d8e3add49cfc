#pragma once
// A scheduler that the test runs by hand.

#include "core/seams.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>

namespace tqv::test {

// Calls run in the order of their due times on a clock that only the test moves, so a
// 50-ms wait comes before a 1-s one whatever the order they were asked in.
class HandScheduler : public Scheduler {
public:
    struct Call {
        int ms;
        std::function<void()> fn;
        long long due = 0;
    };
    std::deque<Call> calls;
    long long now = 0;
    void After(int ms, std::function<void()> fn) override { calls.push_back({ms, std::move(fn), now + ms}); }
    // Runs every call, including those the calls themselves schedule: all the time
    // there is passes.
    void RunAll() { RunUntil(std::numeric_limits<long long>::max()); }
    // Lets ms pass: runs the calls due by then.
    void Advance(int ms) {
        const long long until = now + ms;
        RunUntil(until);
        now = until;
    }

private:
    void RunUntil(long long until) {
        for (;;) {
            auto next = std::min_element(calls.begin(), calls.end(),
                                         [](const Call& a, const Call& b) { return a.due < b.due; });
            if (next == calls.end() || next->due > until) return;
            Call c = std::move(*next);
            calls.erase(next);
            now = std::max(now, c.due);
            c.fn();
        }
    }
};

} // namespace tqv::test
