// The live states a station reports for the line's page: when, and with what.
#include "app/live_state.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace tqv {
namespace {

struct Reports : LiveStateStore {
    std::vector<LiveState> got;
    void Report(const LiveState& s) override { got.push_back(s); }
};

class LiveStates : public ::testing::Test {
protected:
    void SetUp() override {
        rig.clock.steadyMs = 1000;
        rig.clock.utcMs = 1714996800000;
        rig.st().chip.ChipName = "W25Q64";
    }
    // Time passes in Timer1's 10 ms ticks, the gauge moving as a transfer moves it.
    void Run(int64_t ms, int channel = 1, int perTick = 0) {
        for (int64_t t = 0; t < ms; t += 10) {
            *rig.clock.steadyMs += 10;
            *rig.clock.utcMs += 10;
            rig.st().panel.GaugeOf(channel).progress += perTick;
            live.Tick();
        }
    }
    OperationOutcome Ended(int channel, Operation op, bool ok) {
        OperationOutcome o;
        o.channel = channel;
        o.operation = op;
        o.ok = ok;
        return o;
    }
    test::Rig rig;
    Reports store;
    LiveReporter live{rig.st(), store, RecordSettings{"line-3", "op", "job.prj"}};
};

TEST_F(LiveStates, AnOperationReportsAtItsStartItsEndAndAtMostOnceASecondBetween) {
    Gauge& g = rig.st().panel.GaugeOf(1);
    g.maximum = 1000;
    g.progress = 0;
    live.OperationStarted(1, Operation::Auto);
    ASSERT_EQ(store.got.size(), 1u);
    EXPECT_TRUE(store.got[0].working);
    EXPECT_EQ(store.got[0].operation, "auto");
    EXPECT_EQ(store.got[0].percent, 0);
    EXPECT_EQ(store.got[0].station, "line-3");
    EXPECT_EQ(store.got[0].channel, 1);
    EXPECT_EQ(store.got[0].chip, "W25Q64");
    EXPECT_EQ(store.got[0].job, "job.prj");
    EXPECT_EQ(store.got[0].lastResult, "");

    Run(3000, 1, 3); // the gauge moves on every tick for 3 s
    // 3 s of movement: one report each second, none closer.
    ASSERT_EQ(store.got.size(), 4u);
    for (size_t i = 1; i < store.got.size(); ++i) {
        EXPECT_GE(store.got[i].updatedUtcMs - store.got[i - 1].updatedUtcMs, LiveReporter::IntervalMs) << i;
        EXPECT_GT(store.got[i].percent, store.got[i - 1].percent) << i;
    }
    EXPECT_EQ(store.got.back().percent, 90);

    const int64_t end = *rig.clock.utcMs;
    live.OperationEnded(Ended(1, Operation::Auto, true));
    ASSERT_EQ(store.got.size(), 5u); // at once, however soon after the last
    EXPECT_FALSE(store.got.back().working);
    EXPECT_EQ(store.got.back().percent, 100);
    EXPECT_EQ(store.got.back().lastResult, "ok");
    EXPECT_EQ(store.got.back().lastChipUtcMs, end);
    EXPECT_EQ(store.got.back().updatedUtcMs, end);

    Run(10000); // at rest: nothing
    EXPECT_EQ(store.got.size(), 5u);
}

TEST_F(LiveStates, AStandingGaugeReportsOnlyItsHeartbeatAndChannelsReportApart) {
    rig.st().panel.GaugeOf(1).maximum = 100;
    rig.st().panel.GaugeOf(1).progress = 0;
    rig.st().panel.GaugeOf(2).maximum = 100;
    rig.st().panel.GaugeOf(2).progress = 50;
    live.OperationStarted(1, Operation::Erase);
    Run(400);
    live.OperationStarted(2, Operation::Program); // 400 ms after channel 1's start
    ASSERT_EQ(store.got.size(), 2u);
    Run(700);
    // Channel 2's gauge stood at 50 from its start: sampled once a second on.
    ASSERT_EQ(store.got.size(), 2u);
    Run(300);
    ASSERT_EQ(store.got.size(), 3u);
    EXPECT_EQ(store.got[2].channel, 2);
    EXPECT_EQ(store.got[2].percent, 50);
    // Channel 1's gauge never moves: a heartbeat every 5 s and nothing else.
    const size_t before = store.got.size();
    Run(LiveReporter::HeartbeatMs * 2 - 900);
    size_t ch1 = 0;
    for (size_t i = before; i < store.got.size(); ++i)
        ch1 += store.got[i].channel == 1 ? 1 : 0;
    EXPECT_EQ(ch1, 2u);
}

TEST_F(LiveStates, AFailedChipIsTheLastResultAndAnOperationOnNoChipLeavesIt) {
    Gauge& g = rig.st().panel.GaugeOf(2);
    g.maximum = 200;
    g.progress = 50;
    live.OperationStarted(2, Operation::Verify);
    Run(100, 2);
    const int64_t end = *rig.clock.utcMs;
    live.OperationEnded(Ended(2, Operation::Verify, false));
    EXPECT_EQ(store.got.back().lastResult, "ng");
    EXPECT_EQ(store.got.back().percent, 25); // where the gauge stopped
    EXPECT_EQ(store.got.back().lastChipUtcMs, end);
    Run(1000, 2);
    live.OperationStarted(2, Operation::Download);
    live.OperationEnded(Ended(2, Operation::Download, true));
    EXPECT_EQ(store.got.back().operation, "download");
    EXPECT_EQ(store.got.back().lastResult, "ng");
    EXPECT_EQ(store.got.back().lastChipUtcMs, end);
    // A blank check that found data is a chip that failed.
    live.OperationStarted(2, Operation::BlankCheck);
    OperationOutcome notBlank = Ended(2, Operation::BlankCheck, true);
    notBlank.notBlank = true;
    live.OperationEnded(notBlank);
    EXPECT_EQ(store.got.back().lastResult, "ng");
}

} // namespace
} // namespace tqv
