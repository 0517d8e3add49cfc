// Every operation ends in exactly one outcome, carrying what a script or a record needs
// without reading the log back; and every chip is counted once.

#include "support/ops_rig.h"

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

struct Recorder : OutcomeListener {
    std::vector<std::pair<int, Operation>> started;
    std::vector<OperationOutcome> ended;
    void OperationStarted(int channel, Operation op) override { started.emplace_back(channel, op); }
    void OperationEnded(const OperationOutcome& o) override { ended.push_back(o); }
    std::vector<OperationOutcome> Of(int channel) const {
        std::vector<OperationOutcome> out;
        for (const OperationOutcome& o : ended)
            if (o.channel == channel) out.push_back(o);
        return out;
    }
};

enum class Press { Auto, Program, Verify, Erase, Blank, ReadId };

Button& ButtonOf(Panel& p, Press press) {
    switch (press) {
    case Press::Auto:
        return p.SpdBtnAutoP;
    case Press::Program:
        return p.SpdBtnProg;
    case Press::Verify:
        return p.SpdBtnVerify;
    case Press::Erase:
        return p.SpdBtnErase;
    case Press::Blank:
        return p.BlankCheck1;
    case Press::ReadId:
        return p.ReadChipIDandStatus1;
    }
    return p.SpdBtnAutoP;
}

struct OutcomeCase {
    const char* name;
    const char* chip;
    Press press;
    sim::SimOptions channel2; // channel 1 always has a good programmer
    Operation operation;
    bool ok2;
    Cause cause2;
    std::optional<uint8_t> code2;
    const char* text2;
    bool notBlank2 = false;
};

class Outcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcomes, OneOutcomePerChannelWithItsCauseAndCode) {
    const OutcomeCase& c = GetParam();
    OpsRig rig(Edition::English, {}, c.channel2);
    Recorder rec;
    rig.station.linkCtx.outcomes.push_back(&rec);
    rig.Connect();
    rig.Choose(c.chip);
    rig.LoadPattern();
    ButtonOf(rig.station.panel, c.press).Click();
    rig.RunUntilIdle();
    const bool bothChannels = c.press != Press::ReadId;
    ASSERT_EQ(rec.ended.size(), bothChannels ? 2u : 1u);
    const auto one = rec.Of(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].ok);
    EXPECT_EQ(one[0].operation, c.operation);
    EXPECT_EQ(one[0].cause, Cause::None);
    EXPECT_GE(one[0].elapsedMs, 0);
    if (!bothChannels) return;
    ASSERT_EQ(rec.started.size(), 2u);
    EXPECT_EQ(rec.started[1], std::make_pair(2, c.operation));
    const auto two = rec.Of(2);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].operation, c.operation);
    EXPECT_EQ(two[0].ok, c.ok2);
    EXPECT_EQ(two[0].cause, c.cause2);
    EXPECT_EQ(two[0].code, c.code2);
    EXPECT_EQ(two[0].text, c.text2);
    EXPECT_EQ(two[0].notBlank, c.notBlank2);
    // The outcome comes with the channel's last line of the operation, never before it.
    EXPECT_TRUE(rig.HasLine(std::string("C2: ") + (c.ok2 ? "Operation Success!" : "Operation Failed!")));
}

sim::SimOptions With(sim::Faults f) {
    sim::SimOptions o;
    o.faults = f;
    return o;
}
sim::SimOptions Silent(uint32_t after) {
    sim::Faults f;
    f.silenceAfter = after;
    return With(f);
}
sim::SimOptions NotBlank() {
    sim::Faults f;
    f.notBlank = true;
    return With(f);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Outcomes,
    ::testing::Values(OutcomeCase{"AutoGood",
                                  "W25x40xx",
                                  Press::Auto,
                                  {},
                                  Operation::Auto,
                                  true,
                                  Cause::None,
                                  {},
                                  "Operation Success!"},
                      OutcomeCase{"AutoVerifyStatus", "W25x40xx", Press::Auto,
                                  With(Failing(sim::Operation::Verify, 0x31)), Operation::Auto, false,
                                  Cause::Status, 0x31, "Data verify error!"},
                      OutcomeCase{"StreamedProgramGood",
                                  "W25x32xx",
                                  Press::Program,
                                  {},
                                  Operation::Program,
                                  true,
                                  Cause::None,
                                  {},
                                  "Operation Success!"},
                      OutcomeCase{"EraseSilent",
                                  "W25x40xx",
                                  Press::Erase,
                                  Silent(1),
                                  Operation::Erase,
                                  false,
                                  Cause::TimeOut,
                                  {},
                                  "Chip 2 : Operation Time Out"},
                      OutcomeCase{"BlankFindsData", "W25x40xx", Press::Blank, NotBlank(),
                                  Operation::BlankCheck, true, Cause::None, 0x15, "Chip is Not Blank!", true},
                      OutcomeCase{"ReadIdOnChannelOne",
                                  "W25x40xx",
                                  Press::ReadId,
                                  {},
                                  Operation::ReadId,
                                  true,
                                  Cause::None,
                                  {},
                                  "Operation Success!"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// One chip, one count: the programmer's reports on programming and on verification, and
// the host's own verification, are all about the same chip.
TEST(ChipCounts, EachChipCountsOnceWhateverReportsIt) {
    struct Case {
        const char* name;
        const char* chip;
        Press press;
        sim::SimOptions channel2;
        int ok, ng; // the station's totals after one press
        const char* panel2;
    };
    const Case cases[] = {
        {"AutoBlocks", "W25x40xx", Press::Auto, {}, 2, 0, "Burn OK, Total: 2"},
        {"AutoStreamed", "W25x32xx", Press::Auto, {}, 2, 0, "Burn OK, Total: 2"},
        // Programming reported good, then the verification failed: the chip is bad.
        // The panel shows the corrected number in the form of its last report.
        {"AutoVerifyFails", "W25x40xx", Press::Auto, With(Failing(sim::Operation::Verify, 0x31)), 1, 1, "1"},
        // A programmer that never reports: the failed burn is still a bad chip.
        {"AutoSilent", "W25x40xx", Press::Auto, Silent(2), 1, 1, "Burn OK, Total: 1"},
        {"Program", "W25x40xx", Press::Program, {}, 2, 0, "2"},
        // A check is not a burn: its report counts nothing.
        {"VerifyAlone", "W25x40xx", Press::Verify, {}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig(Edition::English, {}, c.channel2);
        rig.Connect();
        rig.Choose(c.chip);
        rig.LoadPattern();
        // Without an erase the streamed run would take the job from an earlier download.
        rig.station.panel.EnEraseChk.SetChecked(true);
        const std::string panelBefore = rig.station.panel.StatusBar1.panels[2].text;
        ButtonOf(rig.station.panel, c.press).Click();
        rig.RunUntilIdle();
        // Late reports (after the host's end) must not count the chips again either.
        for (int i = 0; i < 300; ++i)
            rig.Tick();
        EXPECT_EQ(rig.station.link.OkTotal, c.ok);
        EXPECT_EQ(rig.station.link.NgTotal, c.ng);
        EXPECT_EQ(rig.Channel(1).OkCount + rig.Channel(2).OkCount, c.ok);
        EXPECT_EQ(rig.Channel(1).NgCount + rig.Channel(2).NgCount, c.ng);
        EXPECT_EQ(rig.station.panel.StatusBar1.panels[2].text, c.panel2 ? c.panel2 : panelBefore);
    }
}

// The programmer's own chips (after a download, detected in the socket) count one each,
// and each is an outcome of its own.
TEST(ChipCounts, ChipsTheProgrammerBurnsOnItsOwnCountOneEach) {
    sim::SimOptions detect;
    detect.insertEveryMs = 100;
    OpsRig rig(Edition::English, detect, detect);
    Recorder rec;
    rig.station.linkCtx.outcomes.push_back(&rec);
    rig.Connect();
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    rig.station.panel.CheckBoxAut.SetChecked(true);
    rig.station.panel.SpdBtnDownLoad.Click();
    rig.RunUntilIdle();
    for (int i = 0; i < 35; ++i) // 350 ms: three chips on each programmer
        rig.Tick();
    size_t own = 0;
    for (const OperationOutcome& o : rec.ended)
        own += o.operation == Operation::AutoDetect && o.ok ? 1 : 0;
    EXPECT_GE(own, 4u);
    EXPECT_EQ(static_cast<size_t>(rig.station.link.OkTotal), own);
}

// An automatic run whose stream start carries no settings burns the job the programmer
// holds: when that fails and the programmer was never given the job loaded here, the
// operator is told what to do.
TEST(JobHints, AFailedRunOnAnotherJobSaysToDownloadFirst) {
    for (Edition e : {Edition::English, Edition::Chinese}) {
        OpsRig rig(e);
        rig.Connect();
        rig.Choose("W25x32xx");
        rig.LoadPattern();
        const std::string hint = msg::HintPressDownload(e);
        rig.station.panel.SpdBtnAutoP.Click();
        rig.RunUntilIdle();
        EXPECT_EQ(rig.CountLines("C1: " + hint), 1u);
        EXPECT_EQ(rig.CountLines("C2: " + hint), 1u);
        rig.station.panel.SpdBtnDownLoad.Click();
        rig.RunUntilIdle();
        const size_t from = rig.Lines().size();
        rig.station.panel.SpdBtnAutoP.Click();
        rig.RunUntilIdle();
        const std::vector<std::string> after = rig.Texts(from);
        EXPECT_EQ(std::count(after.begin(), after.end(), "C1: " + std::string(msg::OperationSuccess(e))), 1);
        EXPECT_EQ(std::count(after.begin(), after.end(), "C1: " + hint), 0);
    }
}

// The hint belongs to the run that took the held job: a later run in blocks, which sends
// its settings with every block, fails for its own reasons and gets no such hint.
TEST(JobHints, ARunInBlocksAfterAStreamedOneGetsNoHint) {
    OpsRig rig(Edition::English, {}, With(Failing(sim::Operation::Verify, 0x31)));
    rig.Connect();
    rig.Choose("W25x32xx");
    rig.LoadPattern();
    const std::string hint = "C2: " + std::string(msg::HintPressDownload(Edition::English));
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    ASSERT_EQ(rig.CountLines(hint), 1u);
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    const size_t from = rig.Lines().size();
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    const std::vector<std::string> after = rig.Texts(from);
    EXPECT_EQ(
        std::count(after.begin(), after.end(), "C2: " + std::string(msg::OperationFailed(Edition::English))),
        1);
    EXPECT_EQ(std::count(after.begin(), after.end(), hint), 0);
}

} // namespace
} // namespace tqv::test
