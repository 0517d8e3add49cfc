// The window lets its timers rest whenever TicksNeeded says nothing needs them. That is
// safe only if a tick at such a moment would have changed nothing: these runs tick
// through whole operations on lines of a real pace and check, at every tick where the
// timers would rest, that both handlers leave every record and every port as they were.

#include "app/supervision.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tqv::test {
namespace {

// What a tick could change that anyone sees: the log, the gauges, the channels' counts
// and flags, and the bytes sent.
struct Seen {
    size_t lines = 0;
    size_t writes1 = 0, writes2 = 0;
    int gauge1 = 0, gauge2 = 0;
    int32_t timeout1 = 0, timeout2 = 0;
    uint32_t progress1 = 0, progress2 = 0;
    bool rawRead = false;
    bool operator==(const Seen&) const = default;
};

Seen Look(OpsRig& rig) {
    Station& st = rig.station;
    return {rig.Lines().size(),       rig.tap1.writes.size(),    rig.tap2.writes.size(),
            rig.GaugeOf(1).progress,  rig.GaugeOf(2).progress,   st.channel1.TimeoutTicks,
            st.channel2.TimeoutTicks, st.channel1.ProgressCount, st.channel2.ProgressCount,
            st.link.RawReadActive};
}

struct Ticked {
    int ticks = 0;   // ticks until nothing needed them
    int resting = 0; // ticks checked while nothing needed them
    bool changedAtRest = false;
    int timer1Resting = 0; // ticks checked while only Timer2 was needed
    bool timer1ChangedAtRest = false;
};

// Ticks as the window does (Timer2 on every 17th), and at every tick where the timers
// would rest runs both handlers on their own first and demands that they did nothing.
Ticked TickThrough(OpsRig& rig, int limit) {
    Ticked r;
    for (int i = 0; i < limit; ++i) {
        if (!TicksNeeded(rig.station)) {
            ++r.resting;
            const Seen before = Look(rig);
            const bool changed = Timer1Timer(rig.station) | Timer2Timer(rig.station);
            if (changed || !(Look(rig) == before)) r.changedAtRest = true;
            if (!rig.Running()) break;
        } else if (!Timer1Needed(rig.station)) {
            // Timer1 rests here: its tick on its own must change nothing.
            ++r.timer1Resting;
            const Seen before = Look(rig);
            if (Timer1Timer(rig.station) || !(Look(rig) == before)) r.timer1ChangedAtRest = true;
        }
        rig.Tick();
        ++r.ticks;
    }
    return r;
}

TEST(TicksNeeded, NothingAtRestAfterTheSearch) {
    OpsRig rig;
    rig.Connect();
    EXPECT_FALSE(TicksNeeded(rig.station));
    const Seen before = Look(rig);
    for (int i = 0; i < 200; ++i) {
        EXPECT_FALSE(Timer1Timer(rig.station));
        EXPECT_FALSE(Timer2Timer(rig.station));
    }
    EXPECT_TRUE(Look(rig) == before);
}

struct Case {
    const char* name;
    const char* chip;
    Button Panel::*command;
    bool erase;
    bool feeds = false; // a streamed programming: Timer1 rests while the stream is fed
};

class TicksThroughAnOperation : public ::testing::TestWithParam<Case> {};

TEST_P(TicksThroughAnOperation, AreNeededFromItsStartToItsEndAndNeverAfter) {
    const Case& c = GetParam();
    OpsRig rig;
    rig.Connect();
    rig.Choose(c.chip);
    rig.LoadPattern();
    rig.dialogs.script = [](ControlSet& w) {
        if (auto* rd = dynamic_cast<RdSetForm*>(&w)) {
            rd->RadioBtnRCP.SetChecked(true);
            rd->BitBtn1.Click();
        }
    };
    // A line of the real pace: a stream outruns it, so its end waits on the queue.
    rig.port1.SetLine(1818);
    rig.port2.SetLine(1818);
    rig.station.panel.EnEraseChk.SetChecked(c.erase);
    (rig.station.panel.*c.command).Click();
    // In the very step that started it, before any answer.
    EXPECT_TRUE(TicksNeeded(rig.station));
    const Ticked r = TickThrough(rig, 400000);
    EXPECT_FALSE(rig.Running());
    EXPECT_FALSE(r.changedAtRest);
    EXPECT_FALSE(r.timer1ChangedAtRest);
    if (c.feeds) {
        EXPECT_GT(r.timer1Resting, 100);
    }
    EXPECT_GT(r.ticks, 0); // the operation ran under the ticks, not in the click
    EXPECT_FALSE(rig.HasLine("Operation Failed!"));
    EXPECT_FALSE(rig.HasLine("Time out"));
    // After the end, ticks find nothing to do for as long as nothing starts.
    const Seen after = Look(rig);
    for (int i = 0; i < 600; ++i) {
        ASSERT_FALSE(TicksNeeded(rig.station));
        ASSERT_FALSE(Timer1Timer(rig.station));
        ASSERT_FALSE(Timer2Timer(rig.station));
    }
    EXPECT_TRUE(Look(rig) == after);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TicksThroughAnOperation,
    ::testing::Values(Case{"StreamedAutoWithErase", "W25x32xx", &Panel::SpdBtnAutoP, true, true},
                      Case{"StreamedProgram", "W25x32xx", &Panel::SpdBtnProg, false, true},
                      Case{"StreamedRead", "W25x32xx", &Panel::SpeedButtonRD, false},
                      Case{"BlockAuto", "24xx02", &Panel::SpdBtnAutoP, false},
                      Case{"Download", "W25x32xx", &Panel::SpdBtnDownLoad, false},
                      Case{"Erase", "W25x32xx", &Panel::SpdBtnErase, false}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(TicksNeeded, ASilentProgrammerIsTimedOutUnderTheTicksAndThenLetsThemRest) {
    sim::SimOptions silent;
    silent.faults.silenceAfter = 1; // the identification, then nothing
    OpsRig rig(Edition::English, silent);
    rig.Connect();
    rig.Choose("W25x32xx");
    rig.station.panel.SpdBtnErase.Click();
    ASSERT_TRUE(TicksNeeded(rig.station));
    const Ticked r = TickThrough(rig, 100000);
    EXPECT_FALSE(r.changedAtRest);
    EXPECT_FALSE(r.timer1ChangedAtRest);
    EXPECT_TRUE(rig.HasLine("1 : Operation Time Out"));
    EXPECT_TRUE(rig.HasLine("C1: Operation Failed!"));
    EXPECT_FALSE(TicksNeeded(rig.station));
}

} // namespace
} // namespace tqv::test
