// What the operations do when a programmer misbehaves: silence, damaged answers, wrong
// sums, error statuses, line noise and a port that drops, on one channel while the
// other works, and on both at once. Every failure ends on its own channel with its own
// text and leaves the channel ready for the next command.

#include "app/operations.h"
#include "app/supervision.h"
#include "data/checksum.h"
#include "link/codec.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tqv::test {
namespace {

using Strings = std::vector<std::string>;

std::string ForChannel(const std::string& format, int ch) {
    std::string s = format;
    for (size_t at; (at = s.find("%d")) != std::string::npos;)
        s.replace(at, 2, std::to_string(ch));
    return s;
}

// want appears in got in this order, other lines in between.
bool InOrder(const Strings& got, const Strings& want) {
    size_t i = 0;
    for (const std::string& l : got)
        if (i < want.size() && l == want[i]) ++i;
    return i == want.size();
}

void ConfirmDialogs(OpsRig& rig) {
    rig.dialogs.script = [](ControlSet& w) {
        if (auto* rd = dynamic_cast<RdSetForm*>(&w)) {
            rd->RadioBtnRCP.SetChecked(true);
            rd->BitBtn1.Click();
        } else if (auto* adr = dynamic_cast<SetAdrForm*>(&w)) {
            adr->EditAdr.text = "0x0004";
            adr->EditData.text = "xyz";
            adr->BitBtn1.Click();
        }
    };
}

sim::Faults Silent() {
    sim::Faults f;
    f.silenceAfter = 1; // the identification is answered, nothing after it
    return f;
}
sim::Faults SilentAfter(uint32_t requests) {
    sim::Faults f;
    f.silenceAfter = requests;
    return f;
}
sim::Faults BadCrcAt(uint32_t request) {
    sim::Faults f;
    f.badCrcAt = request; // request 1 is the identification
    return f;
}
sim::Faults BadSumAt(uint32_t block) {
    sim::Faults f;
    f.badSumAt = block;
    return f;
}

struct FaultCase {
    const char* name;
    const char* chip;
    Button Panel::*command;
    sim::Faults faults;
    bool channel1Only;                // a command that runs on channel 1 alone
    int ticks;                        // how long until the failure, for time-outs; 0 at once
    Strings lines;                    // on the failing channel n, in this order (%d is n)
    const char* box;                  // the error box, or nullptr
    Button Panel::*next;              // a good command afterwards
    bool nextSucceeds;                // else it is only started (a silent programmer stays silent)
    int settle = 0;                   // ticks before the next command
    Button Panel::*prepare = nullptr; // run before the failing command
};

class FaultOf : public ::testing::TestWithParam<FaultCase> {
protected:
    void Run(bool bothFail) {
        const FaultCase& c = GetParam();
        sim::SimOptions bad;
        bad.faults = c.faults;
        OpsRig rig(Edition::English, bad, bothFail ? bad : sim::SimOptions{});
        rig.Connect();
        rig.Choose(c.chip);
        rig.LoadPattern();
        ConfirmDialogs(rig);
        rig.station.panel.EnEraseChk.checked = true;
        if (c.prepare) {
            (rig.station.panel.*c.prepare).Click();
            rig.RunUntilIdle();
            rig.ui.boxes.clear();
        }
        const size_t from = rig.Lines().size();
        const size_t okBefore1 = rig.CountLines("C1: Operation Success!");
        const size_t okBefore2 = rig.CountLines("C2: Operation Success!");
        (rig.station.panel.*c.command).Click();
        const int ticks = rig.RunUntilIdle();
        if (c.ticks) {
            EXPECT_EQ(ticks, c.ticks);
        }

        std::vector<int> failing = {1};
        if (bothFail && !c.channel1Only) failing.push_back(2);
        const Strings got = rig.Texts(from);
        for (int ch : failing) {
            SCOPED_TRACE("failing channel " + std::to_string(ch));
            Strings want;
            for (const std::string& l : c.lines)
                want.push_back(ForChannel(l, ch));
            EXPECT_TRUE(InOrder(got, want)) << ::testing::PrintToString(got);
            EXPECT_EQ(rig.CountLines(ForChannel("C%d: Operation Success!", ch)),
                      ch == 1 ? okBefore1 : okBefore2);
            EXPECT_FALSE(rig.Channel(ch).Busy);
            EXPECT_FALSE(rig.Channel(ch).Streaming);
            EXPECT_EQ(rig.Channel(ch).StateCode, StIdle);
            EXPECT_EQ(rig.GaugeOf(ch).color, GaugeColor::Red);
            EXPECT_EQ(rig.GaugeOf(ch).progress, rig.GaugeOf(ch).maximum);
        }
        const size_t boxes = c.box ? failing.size() : 0;
        ASSERT_EQ(rig.ui.boxes.size(), boxes);
        for (const Box& b : rig.ui.boxes) {
            EXPECT_EQ(b.text, c.box);
            EXPECT_EQ(b.icon, BoxIcon::Error);
        }
        if (!bothFail && !c.channel1Only) {
            // The other programmer did its work undisturbed.
            EXPECT_EQ(rig.CountLines("C2: Operation Success!"), okBefore2 + 1);
            EXPECT_EQ(rig.GaugeOf(2).color, GaugeColor::Blue);
            for (const std::string& l : rig.Texts(from))
                EXPECT_EQ(l.find("2 : Operation Time Out"), std::string::npos) << l;
        }

        // The failing channel takes the next command.
        for (int i = 0; i < c.settle; ++i)
            rig.Tick();
        const size_t okAfter1 = rig.CountLines("C1: Operation Success!");
        const size_t okAfter2 = rig.CountLines("C2: Operation Success!");
        const size_t sentBefore = rig.tap1.Requests().size();
        (rig.station.panel.*c.next).Click();
        const auto sent = rig.tap1.Requests();
        ASSERT_GT(sent.size(), sentBefore) << "the next command reached channel 1";
        EXPECT_TRUE(sent[sentBefore].busy);
        EXPECT_NE(sent[sentBefore].state, StIdle);
        rig.RunUntilIdle();
        for (int ch : failing) {
            SCOPED_TRACE("next command on channel " + std::to_string(ch));
            const size_t ok =
                rig.CountLines(ForChannel("C%d: Operation Success!", ch)) - (ch == 1 ? okAfter1 : okAfter2);
            EXPECT_EQ(ok, c.nextSucceeds ? 1u : 0u);
            EXPECT_FALSE(rig.Channel(ch).Busy);
            EXPECT_EQ(rig.GaugeOf(ch).color, c.nextSucceeds ? GaugeColor::Blue : GaugeColor::Red);
        }
    }
};

TEST_P(FaultOf, EndsOnItsOwnChannelWhileTheOtherWorks) {
    Run(false);
}
TEST_P(FaultOf, EndsOnBothChannelsAtOnce) {
    Run(true);
}

using sim::Operation;
Button Panel::*const Download = &Panel::SpdBtnDownLoad;
Button Panel::*const Auto = &Panel::SpdBtnAutoP;
Button Panel::*const Blank = &Panel::SpdBtnBlkChk;
Button Panel::*const Erase = &Panel::SpdBtnErase;
Button Panel::*const Program = &Panel::SpdBtnProg;
Button Panel::*const Verify = &Panel::SpdBtnVerify;
Button Panel::*const Read = &Panel::SpeedButtonRD;
Button Panel::*const ReadId = &Panel::ReadChipIDandStatus1;
Button Panel::*const WriteAt = &Panel::AddressWrite1;

const char* const Failed = "C%d: Operation Failed!";

// clang-format off
const FaultCase kFaults[] = {
    // Silence: the time-out line names the programmer below state 16, the chip from it on.
    {"SilentDownload", "W25x40xx", Download, Silent(), false, 500,
     {"Programmer %d : Operation Time Out!", Failed}, nullptr, Download, false},
    {"SilentErase", "W25x40xx", Erase, Silent(), false, 2000, {"Chip %d : Operation Time Out", Failed}, nullptr,
     Erase, false},
    {"SilentBlankCheck", "W25x40xx", Blank, Silent(), false, 512 / 5 + 500,
     {"Chip %d : Operation Time Out", Failed}, nullptr, Blank, false},
    // The chips are programmed first, so that the working channel's verification passes.
    {"SilentVerify", "W25x32xx", Verify, Silent(), false, 4096 / 3 + 500, {"Chip %d : Operation Time Out", Failed},
     nullptr, Verify, false, 0, Program},
    {"SilentProgram", "W25x40xx", Program, Silent(), false, 500, {"Chip %d : Operation Time Out", Failed}, nullptr,
     Program, false},
    {"SilentReadId", "W25x40xx", ReadId, Silent(), true, 500, {"Chip 1 : Operation Time Out", Failed}, nullptr,
     ReadId, false},
    {"SilentRead", "W25x40xx", Read, Silent(), true, 500, {"Programmer 1 : Operation Time Out!", Failed}, nullptr,
     Read, false},
    {"SilentStreamRead", "W25x32xx", Read, Silent(), true, 500, {"Chip 1 : Operation Time Out", Failed}, nullptr,
     Read, false},
    // The configuration is answered, nothing after it: the block download allows 500
    // ticks, the stream download 1000.
    {"SilentAfterConfig", "W25x40xx", Download, SilentAfter(2), false, 500,
     {"Programmer %d : Operation Time Out!", Failed}, nullptr, Download, false},
    {"SilentAfterConfigStreamed", "W25x32xx", Download, SilentAfter(2), false, 1000,
     {"Programmer %d : Operation Time Out!", Failed}, nullptr, Download, false},
    // A damaged answer ends the operation as a packet error; the next run is clean.
    {"BadCrcOnConfig", "W25x40xx", Download, BadCrcAt(2), false, 0, {Failed, "C%d: Packet error!"}, "Packet error!",
     Download, true},
    {"BadCrcMidProgram", "W25x40xx", Program, BadCrcAt(5), false, 0, {Failed, "C%d: Packet error!"},
     "Packet error!", Program, true},
    {"BadCrcOnReadBlock", "W25x40xx", Read, BadCrcAt(3), true, 0, {Failed, "C1: Packet error!"}, "Packet error!",
     Read, true},
    // A wrong block sum of a streamed download is the host's verdict 0x31.
    // The programmer still waits for the rest of the stream; it gives up after 3 s of
    // silence and takes frames again.
    {"WrongStreamSum", "W25x32xx", Download, BadSumAt(2), false, 0,
     {"C%d: Start Transmitter Data......", Failed, "C%d: Data verify error!"}, "Data verify error!", Erase, true,
     301},
    // Error statuses, with their texts.
    {"ConfigRefused", "W25x40xx", Download, Failing(Operation::Config, 0x36), false, 0,
     {Failed, "C%d: Chip unmatched!"}, "Chip unmatched!", Erase, true},
    {"BlockDownloadRefused", "W25x40xx", Download, Failing(Operation::Download, 0x45), false, 0,
     {Failed, "C%d: Command error!"}, "Command error!", Erase, true},
    {"EraseFails", "W25x40xx", Erase, Failing(Operation::Erase, 0x60), false, 0,
     {Failed, "C%d: Initialize interface error!"}, "Initialize interface error!", Blank, true},
    {"BlankCheckFails", "W25x40xx", Blank, Failing(Operation::BlankCheck, 0x60), false, 0,
     {Failed, "C%d: Initialize interface error!"}, "Initialize interface error!", Erase, true},
    {"ProgramFails", "W25x40xx", Program, Failing(Operation::Program, 0x2D), false, 0,
     {Failed, "C%d: Write Flash Memory Error!"}, "Write Flash Memory Error!", Erase, true},
    {"StreamProgramRefused", "W25x32xx", Program, Failing(Operation::Program, 0x2D), false, 0,
     {Failed, "C%d: Write Flash Memory Error!"}, "Write Flash Memory Error!", Erase, true},
    {"VerifyFails", "W25x40xx", Verify, Failing(Operation::Verify, 0x31), false, 0,
     {Failed, "C%d: Data verify error!"}, "Data verify error!", Erase, true, 0, Program},
    {"AutoStopsAtVerify", "W25x40xx", Auto, Failing(Operation::Verify, 0x38), false, 0,
     {"C%d: Programming Success, do verification......", Failed, "C%d: Manufacturer unmatched!"},
     "Manufacturer unmatched!", Erase, true},
    {"AutoStopsAtErase", "W25x32xx", Auto, Failing(Operation::Erase, 0x2C), false, 0,
     {Failed, "C%d: Flash Memory Error!"}, "Flash Memory Error!", Blank, true},
    {"ReadBlockFails", "W25x40xx", Read, Failing(Operation::Read, 0x40), true, 0, {Failed, "C1: Command Time Out!"},
     "Command Time Out!", ReadId, true},
    {"StreamReadRefused", "W25x32xx", Read, Failing(Operation::Read, 0x43), true, 0,
     {Failed, "C1: Communication Waiting Time Out!"}, "Communication Waiting Time Out!", ReadId, true},
    {"ReadIdUnknownCode", "W25x40xx", ReadId, Failing(Operation::ReadId, 0x99), true, 0,
     {Failed, "C1: Operation Failed,Error Code: 0153"}, "Operation Failed,Error Code: 0153", Read, true},
    {"AddressWriteFails", "24xx02", WriteAt, Failing(Operation::WriteAddress, 0x2C), true, 0,
     {Failed, "C1: Flash Memory Error!"}, "Flash Memory Error!", ReadId, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Faults, FaultOf, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Noise between frames costs nothing: every operation still ends well on both channels.
TEST(OperationFaults, LineNoiseBetweenFramesIsHarmless) {
    struct Case {
        const char* chip;
        Button Panel::*command;
        const char* success = "C1: Operation Success!";
    };
    int n = 0;
    for (const Case& c : {Case{"W25x40xx", Download}, Case{"W25x32xx", Download}, Case{"W25x40xx", Auto},
                          Case{"W25x32xx", Program}, Case{"W25x40xx", Blank}, Case{"W25x40xx", Read},
                          Case{"W25x32xx", Read, "目标芯片数据已读出。"}, Case{"24xx02", WriteAt}}) {
        SCOPED_TRACE(std::string(c.chip) + ", case " + std::to_string(n++));
        sim::SimOptions noisy;
        noisy.faults.noise = true;
        OpsRig rig(Edition::English, noisy, noisy);
        rig.Connect();
        ASSERT_TRUE(rig.Channel(1).Connected && rig.Channel(2).Connected);
        rig.Choose(c.chip);
        rig.LoadPattern();
        ConfirmDialogs(rig);
        (rig.station.panel.*c.command).Click();
        rig.RunUntilIdle();
        EXPECT_TRUE(rig.ui.boxes.empty());
        EXPECT_EQ(rig.CountLines(c.success), 1u);
        EXPECT_EQ(rig.GaugeOf(1).color, GaugeColor::Blue);
    }
}

// An answer as a programmer frames it: the request's header echoed, a payload, the
// check value (spoilt when asked), no trailer.
std::vector<uint8_t> AnswerFrame(uint8_t code, uint16_t argument, const std::vector<uint8_t>& payload,
                                 bool badCrc = false) {
    std::vector<uint8_t> p = {
        code, static_cast<uint8_t>(argument),       static_cast<uint8_t>(argument >> 8),      0, 7,
        3,    static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    const uint16_t crc = PacketCrc(p.data(), 0, static_cast<uint32_t>(p.size() - 1));
    p.push_back(static_cast<uint8_t>(crc ^ (badCrc ? 0x5A : 0)));
    p.push_back(static_cast<uint8_t>(crc >> 8));
    std::vector<uint8_t> frame(2 * p.size() + 7);
    frame.resize(EncodeFrame(p.data(), p.size(), frame.data(), frame.size()) - 5);
    return frame;
}

TEST(OperationFaults, AnAnswerToAnIdleChannelChangesNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
    };
    const Case cases[] = {
        {"ok", AnswerFrame(CmdChipOp, OpErase, {StatusOk})},
        {"ack", AnswerFrame(CmdProgramBlock, 0, {StatusAck})},
        {"not blank", AnswerFrame(CmdChipOp, OpBlankCheck, {StatusNotBlank})},
        {"interface error", AnswerFrame(CmdChipOp, OpErase, {StatusInterface})},
        {"verify error", AnswerFrame(CmdChipOp, OpVerify, {StatusDataVerify})},
        {"bad check value", AnswerFrame(CmdChipOp, OpErase, {StatusAck}, true)},
        {"read block", AnswerFrame(CmdReadBlock, 0, std::vector<uint8_t>(4096, 0x42))},
        {"stream sum", AnswerFrame(CmdStreamDownload, 0, {1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        rig.Connect();
        rig.Choose("W25x40xx");
        rig.LoadPattern();
        // One finished operation on channel 1, one failed on channel 2, so that the gauges
        // show what an answer could disturb.
        rig.station.panel.SpdBtnErase.Click();
        rig.RunUntilIdle();
        const std::vector<std::string> lines = rig.Lines();
        const int progress = rig.GaugeOf(1).progress, maximum = rig.GaugeOf(1).maximum;
        const GaugeColor color = rig.GaugeOf(1).color;
        const size_t writes = rig.tap1.writes.size();
        const uint8_t image0 = rig.station.buffer[0];
        for (int i = 0; i < 3; ++i)
            rig.station.listener1.OnReceiveData(c.frame.data(), c.frame.size());
        for (int i = 0; i < 600; ++i)
            rig.Tick();
        EXPECT_EQ(rig.Lines(), lines);
        EXPECT_TRUE(rig.ui.boxes.empty());
        EXPECT_EQ(rig.Channel(1).StateCode, StIdle);
        EXPECT_FALSE(rig.Channel(1).Busy);
        EXPECT_EQ(rig.GaugeOf(1).progress, progress);
        EXPECT_EQ(rig.GaugeOf(1).maximum, maximum);
        EXPECT_EQ(rig.GaugeOf(1).color, color);
        EXPECT_EQ(rig.tap1.writes.size(), writes) << "nothing is sent in answer";
        EXPECT_EQ(rig.station.buffer[0], image0);
        EXPECT_EQ(rig.station.link.OkTotal, 0);
        EXPECT_EQ(rig.station.link.NgTotal, 0);
    }
}

// The error box of one channel is modal, but the other channel goes on meanwhile: its
// answers are handled and the timers run, so it neither stalls nor times out.
TEST(OperationFaults, AnErrorBoxOnOneChannelNeverStallsTheOther) {
    struct Case {
        const char* chip;
        Button Panel::*command;
        sim::Operation failing;
    };
    for (const Case& c :
         {Case{"W25x32xx", Program, Operation::Program}, Case{"W25x40xx", Program, Operation::Program},
          Case{"W25x32xx", Download, Operation::Config}}) {
        SCOPED_TRACE(c.chip);
        sim::SimOptions bad;
        bad.faults = Failing(c.failing, 0x60);
        OpsRig rig(Edition::English, bad, {});
        rig.Connect();
        rig.Choose(c.chip);
        rig.LoadPattern();
        bool opened = false;
        bool finishedInside = false;
        int ticksInside = 0;
        rig.ui.onBox = [&](const Box& b) {
            if (opened) return;
            opened = true;
            EXPECT_EQ(b.text, "Initialize interface error!");
            EXPECT_TRUE(rig.Channel(2).Busy || rig.Channel(2).Streaming) << "channel 2 was still at work";
            while (ticksInside < 10000 && (rig.Channel(2).Busy || rig.Channel(2).Streaming)) {
                rig.Tick();
                ++ticksInside;
            }
            finishedInside = !rig.Channel(2).Busy && !rig.Channel(2).Streaming;
        };
        (rig.station.panel.*c.command).Click();
        rig.RunUntilIdle();
        ASSERT_TRUE(opened);
        EXPECT_TRUE(finishedInside);
        EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
        EXPECT_EQ(rig.CountLines("Chip 2 : Operation Time Out"), 0u);
        EXPECT_EQ(rig.CountLines("Programmer 2 : Operation Time Out!"), 0u);
        EXPECT_EQ(rig.GaugeOf(2).color, GaugeColor::Blue);
        EXPECT_TRUE(rig.ChipHoldsImage(2, 0, c.command == Program ? rig.station.chip.ChipSize : 0));
        EXPECT_EQ(rig.CountLines("C1: Operation Failed!"), 1u);
    }
}

// A progress packet too short to hold its eight bytes has no check byte: it is no
// report, and above all not the previous report again.
TEST(OperationFaults, AShortProgressPacketIsIgnoredNotReplayed) {
    OpsRig rig;
    rig.Connect();
    auto frameOf = [](std::vector<uint8_t> packet) {
        std::vector<uint8_t> frame(2 * packet.size() + 7);
        frame.resize(EncodeFrame(packet.data(), packet.size(), frame.data(), frame.size()) - 5);
        return frame;
    };
    std::vector<uint8_t> done = {CmdInfo, PhaseComplete, StatusAck, 0, 0, 0, 0};
    unsigned sum = 0;
    for (uint8_t b : done)
        sum += b;
    done.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    const auto full = frameOf(done);
    rig.station.listener1.OnReceiveData(full.data(), full.size());
    ASSERT_EQ(rig.Channel(1).OkCount, 1);
    const size_t lines = rig.Lines().size();
    for (size_t n : {1u, 3u, 7u}) {
        const auto cut = frameOf(std::vector<uint8_t>(done.begin(), done.begin() + static_cast<long>(n)));
        rig.station.listener1.OnReceiveData(cut.data(), cut.size());
    }
    EXPECT_EQ(rig.Channel(1).OkCount, 1);
    EXPECT_EQ(rig.station.link.OkTotal, 1);
    EXPECT_EQ(rig.Lines().size(), lines);
}

// A failed completion report counts against the channel and the total (panel 3); the
// failure ends the operation on its own answer, not on the report.
TEST(OperationFaults, FailedCompletionReportsCountInPanelThree) {
    for (Edition e : {Edition::English, Edition::Chinese}) {
        sim::SimOptions bad;
        bad.faults = Failing(Operation::Program, 0x2D);
        OpsRig rig(e, bad, bad);
        rig.Connect();
        rig.Choose("W25x40xx");
        rig.LoadPattern();
        rig.station.panel.SpdBtnProg.Click();
        rig.RunUntilIdle();
        EXPECT_EQ(rig.station.link.NgTotal, 2);
        EXPECT_EQ(rig.station.link.OkTotal, 0);
        EXPECT_EQ(rig.StatusPanel(3), "2");
        for (int ch : {1, 2}) {
            EXPECT_EQ(rig.Channel(ch).NgCount, 1);
            EXPECT_EQ(rig.Channel(ch).OkCount, 0);
            const std::string c = "C" + std::to_string(ch) + ": Channel " + std::to_string(ch);
            EXPECT_TRUE(InOrder(
                rig.Texts(), {c + " : Progrmming Completed : Failed : Error=0x2D!", c + " : OK=0, NG=1."}));
            EXPECT_EQ(rig.GaugeOf(ch).color, GaugeColor::Red);
        }
        // A good operation afterwards leaves the failure count as it was.
        rig.station.panel.SpdBtnErase.Click();
        rig.RunUntilIdle();
        EXPECT_EQ(rig.StatusPanel(3), "2");
        EXPECT_EQ(rig.station.link.NgTotal, 2);
    }
}

// The result texts of the Chinese edition, in the box and on the channel's line.
TEST(OperationFaults, ResultTextsOfBothEditions) {
    struct Case {
        const char* chip;
        Button Panel::*command;
        sim::Faults faults;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {"W25x40xx", Erase, Failing(Operation::Erase, 0x60), "Initialize interface error!",
         "接口错误或芯片未连接！"},
        {"W25x32xx", Download, BadSumAt(1), "Data verify error!", "数据校验错误！"},
        {"W25x40xx", Download, BadCrcAt(2), "Packet error!", "数据包校验错误！"},
        {"W25x40xx", ReadId, Failing(Operation::ReadId, 0x99), "Operation Failed,Error Code: 0153",
         "操作失败！错误代码: 0153"},
        {"W25x40xx", ReadId, Failing(Operation::ReadId, 0x15), "Operation Failed,Error Code: 021",
         "操作失败！错误代码: 021"},
    };
    for (const Case& c : cases) {
        for (Edition e : {Edition::English, Edition::Chinese}) {
            SCOPED_TRACE(c.english);
            sim::SimOptions bad;
            bad.faults = c.faults;
            OpsRig rig(e, bad, {});
            rig.Connect();
            rig.Choose(c.chip);
            rig.LoadPattern();
            (rig.station.panel.*c.command).Click();
            rig.RunUntilIdle();
            const std::string text = e == Edition::English ? c.english : c.chinese;
            ASSERT_EQ(rig.ui.boxes.size(), 1u);
            EXPECT_EQ(rig.ui.boxes[0].text, text);
            EXPECT_TRUE(
                InOrder(rig.Texts(),
                        {e == Edition::English ? "C1: Operation Failed!" : "C1: 操作失败！", "C1: " + text}));
        }
    }
}

TEST(OperationFaults, AFailedReadIdLogsExactlyInBothEditions) {
    const Strings english = {"Chip 1: Read Chip Information......", "C1: Operation Failed!",
                             "C1: Operation Failed,Error Code: 0153"};
    const Strings chinese = {"芯片 1：读取芯片信息数据......", "C1: 操作失败！",
                             "C1: 操作失败！错误代码: 0153"};
    for (Edition e : {Edition::English, Edition::Chinese}) {
        sim::SimOptions bad;
        bad.faults = Failing(Operation::ReadId, 0x99);
        OpsRig rig(e, bad, {});
        rig.Connect();
        rig.Choose("W25x40xx");
        const size_t from = rig.Lines().size();
        rig.station.panel.ReadChipIDandStatus1.Click();
        rig.RunUntilIdle();
        Strings got = rig.Texts(from);
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const std::string& l) { return l.rfind("Protected Setting", 0) == 0; }),
                  got.end());
        EXPECT_EQ(got, e == Edition::English ? english : chinese);
        EXPECT_EQ(rig.GaugeOf(1).color, GaugeColor::Red);
        EXPECT_EQ(rig.GaugeOf(1).progress, 500);
        EXPECT_EQ(rig.GaugeOf(1).maximum, 500);
    }
}

// ---- a programmer that drops off the line ----------------------------------------------

sim::Faults HangUpAt(uint32_t request) {
    sim::Faults f;
    f.hangupAt = request;
    return f;
}

TEST(OperationFaults, AHangUpDuringBlockProgrammingEndsThatChannelAtOnce) {
    OpsRig rig(Edition::English, sim::SimOptions{.faults = HangUpAt(4)}, {});
    rig.Connect();
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    rig.station.panel.SpdBtnProg.Click();
    rig.RunUntilIdle();
    EXPECT_FALSE(rig.Channel(1).Connected);
    // Said when the port went, naming it; the 5 s silence is not waited for.
    EXPECT_TRUE(InOrder(rig.Texts(), {"C1: Programmer 1 on sim0: disconnected!", "C1: Operation Failed!"}));
    EXPECT_EQ(rig.CountLines("Chip 1 : Operation Time Out"), 0u);
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 0u);
    EXPECT_EQ(rig.GaugeOf(1).color, GaugeColor::Red);
    // Two blocks of 128 went: the gauge must not claim the whole chip.
    EXPECT_LT(rig.GaugeOf(1).progress, rig.GaugeOf(1).maximum);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
    EXPECT_TRUE(rig.ChipHoldsImage(2, 0, rig.station.chip.ChipSize));
    // The dropped channel takes no further command; the other one does.
    const size_t sent1 = rig.tap1.writes.size();
    rig.station.panel.SpdBtnErase.Click();
    rig.RunUntilIdle();
    EXPECT_EQ(rig.tap1.writes.size(), sent1);
    EXPECT_EQ(rig.CountLines("Chip 2 : Do Erase......"), 1u);
    EXPECT_EQ(rig.CountLines("Chip 1 : Do Erase......"), 0u);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 2u);
}

// Streamed programming has no answer per chunk, so the host must notice the dropped
// line itself: a stream into a closed port is no success.
TEST(OperationFaults, AHangUpDuringStreamedProgrammingIsNoSuccess) {
    for (Button Panel::*command : {Program, Auto}) {
        // Auto's short stream start needs the settings of a download first (requests 2
        // to 4); the stream start is the request after the identification and those.
        const uint32_t streamStart = command == Auto ? 5 : 2;
        OpsRig rig(Edition::English, sim::SimOptions{.faults = HangUpAt(streamStart)}, {});
        rig.Connect();
        rig.Choose("W25x32xx");
        rig.LoadPattern();
        rig.station.panel.EnEraseChk.checked = false;
        if (command == Auto) {
            rig.station.panel.SpdBtnDownLoad.Click();
            rig.RunUntilIdle();
            ASSERT_EQ(rig.sim1.Requests(), 4u);
        }
        const size_t from = rig.Lines().size();
        const size_t writes = rig.tap1.writes.size();
        (rig.station.panel.*command).Click();
        rig.RunUntilIdle();
        const auto got = rig.Texts(from);
        EXPECT_FALSE(rig.Channel(1).Connected);
        EXPECT_EQ(std::count(got.begin(), got.end(), "C1: Operation Success!"), 0)
            << ::testing::PrintToString(got);
        EXPECT_EQ(std::count(got.begin(), got.end(), "C1: Operation Failed!"), 1)
            << ::testing::PrintToString(got);
        EXPECT_EQ(rig.GaugeOf(1).color, GaugeColor::Red);
        EXPECT_FALSE(rig.Channel(1).Streaming);
        EXPECT_FALSE(rig.Channel(1).Busy);
        // Channel 1 sent no chunk after the line dropped.
        EXPECT_LT(rig.tap1.RawChunks(writes), 128u);
        EXPECT_EQ(std::count(got.begin(), got.end(), "C2: Operation Success!"), 1);
        EXPECT_TRUE(rig.ChipHoldsImage(2, 0, rig.station.chip.ChipSize));
    }
}

TEST(OperationFaults, AHangUpDuringAStreamedReadKeepsWhatArrived) {
    OpsRig rig(Edition::English, sim::SimOptions{.faults = HangUpAt(3)}, {});
    rig.Connect();
    rig.Choose("W25x32xx");
    ConfirmDialogs(rig);
    rig.station.panel.ReadChipIDandStatus1.Click(); // request 2: the chip type is known
    rig.RunUntilIdle();
    std::vector<uint8_t> pattern(4 * 1024 * 1024);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 31 + (i >> 10));
    rig.sim1.Chip().Write(0, pattern.data(), pattern.size(), false);
    const size_t from = rig.Lines().size();
    rig.station.panel.SpeedButtonRD.Click(); // request 3: half the data, then the line drops
    rig.RunUntilIdle();
    const std::vector<std::string> texts = rig.Texts(from);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "C1: Programmer 1 on sim0: disconnected!");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "C1: Time out when Read Chip data!"), 0);
    EXPECT_FALSE(rig.station.link.RawReadActive);
    EXPECT_EQ(rig.station.link.RawReadCount, 2u * 1024 * 1024);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 2 * 1024 * 1024, rig.station.buffer.data()));
    EXPECT_TRUE(rig.ui.boxes.empty());
}

} // namespace
} // namespace tqv::test
