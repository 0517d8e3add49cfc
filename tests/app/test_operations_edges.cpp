// Edges of the operations: refusals, eligibility of busy and streaming channels, the
// stream pump's pace, time-outs counted in ticks, online serial numbers, the keyboard
// start and the options that only travel to the programmer, and answers whose bytes
// are all escaped or that share a read with raw chip data.

#include "app/operations.h"
#include "app/supervision.h"
#include "data/checksum.h"
#include "link/codec.h"
#include "link/operation_table.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tqv::test {
namespace {

using Strings = std::vector<std::string>;

void ConfirmReadSize(OpsRig& rig) {
    rig.dialogs.script = [](ControlSet& w) {
        if (auto* rd = dynamic_cast<RdSetForm*>(&w)) {
            rd->RadioBtnRCP.SetChecked(true);
            rd->BitBtn1.Click();
        }
    };
}

// The operation's own lines: collecting the settings also writes the protection line.
Strings OperationTexts(const OpsRig& rig, size_t from) {
    Strings got = rig.Texts(from);
    got.erase(std::remove_if(got.begin(), got.end(),
                             [](const std::string& l) { return l.rfind("Protected Setting", 0) == 0; }),
              got.end());
    return got;
}

struct Refusal {
    const char* name;
    Button Panel::*command;
    bool connect, chip, data;
    const char* english; // the box or line, nullptr: nothing at all
    const char* chinese;
    bool box; // else a log line
};

class RefusedCommand : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedCommand, SaysWhyOnceAndSendsNothing) {
    const Refusal& c = GetParam();
    for (Edition e : {Edition::English, Edition::Chinese}) {
        SCOPED_TRACE(e == Edition::English ? "English" : "Chinese");
        OpsRig rig(e);
        if (c.connect) rig.Connect();
        if (c.chip) rig.Choose("W25x40xx");
        if (c.data) rig.LoadPattern();
        const size_t from = rig.Lines().size();
        const size_t w1 = rig.tap1.writes.size(), w2 = rig.tap2.writes.size();
        (rig.station.panel.*c.command).Click();
        rig.RunUntilIdle();
        EXPECT_EQ(rig.tap1.writes.size(), w1);
        EXPECT_EQ(rig.tap2.writes.size(), w2);
        EXPECT_FALSE(rig.Channel(1).Busy);
        EXPECT_FALSE(rig.Channel(2).Busy);
        const char* text = e == Edition::English ? c.english : c.chinese;
        const Strings got = OperationTexts(rig, from);
        if (!text) {
            EXPECT_TRUE(got.empty()) << ::testing::PrintToString(got);
            EXPECT_TRUE(rig.ui.boxes.empty());
        } else if (c.box) {
            EXPECT_TRUE(got.empty()) << ::testing::PrintToString(got);
            ASSERT_EQ(rig.ui.boxes.size(), 1u);
            EXPECT_EQ(rig.ui.boxes[0].text, text);
            EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Information);
        } else {
            EXPECT_EQ(got, Strings{text});
            EXPECT_TRUE(rig.ui.boxes.empty());
        }
    }
}

const char* const SelectChipEn = "Please select Chip Type!";
const char* const SelectChipCn = "请选择并确认芯片型号！";
const char* const LoadDataEn = "Please Load Data File!";
const char* const LoadDataCn = "请加载目标文件！";

const Refusal kRefusals[] = {
    // No programmer at all: one line for the lot, not one per channel; Download is quiet.
    {"BlankUnconnected", &Panel::SpdBtnBlkChk, false, true, true, "Please connect device!!", "请连接好设备!",
     false},
    {"EraseUnconnected", &Panel::SpdBtnErase, false, true, true, "Please connect device!!", "请连接好设备!",
     false},
    {"ProgramUnconnected", &Panel::SpdBtnProg, false, true, true, "Please connect device!!", "请连接好设备!",
     false},
    {"VerifyUnconnected", &Panel::SpdBtnVerify, false, true, true, "Please connect device!!", "请连接好设备!",
     false},
    {"DownloadUnconnected", &Panel::SpdBtnDownLoad, false, true, true, nullptr, nullptr, false},
    {"ReadUnconnected", &Panel::SpeedButtonRD, false, true, true, "Please connect device!", "请连接好设备！",
     true},
    {"ReadIdUnconnected", &Panel::ReadChipIDandStatus1, false, true, true, "Please connect device!",
     "请连接好设备！", true},
    // Address write says it in English in both editions.
    {"AddressWriteUnconnected", &Panel::AddressWrite1, false, true, true, "Please connect device!!",
     "Please connect device!!", false},
    // No chip chosen.
    {"DownloadNoChip", &Panel::SpdBtnDownLoad, true, false, false, SelectChipEn, SelectChipCn, true},
    {"EraseNoChip", &Panel::SpdBtnErase, true, false, false, SelectChipEn, SelectChipCn, true},
    {"ReadNoChip", &Panel::SpeedButtonRD, true, false, false, SelectChipEn, SelectChipCn, true},
    {"ReadIdNoChip", &Panel::ReadChipIDandStatus1, true, false, false, SelectChipEn, SelectChipCn, true},
    {"AddressWriteNoChip", &Panel::AddressWrite1, true, false, false, SelectChipEn, SelectChipEn, true},
    // No data: the commands that send the image refuse.
    {"DownloadNoData", &Panel::SpdBtnDownLoad, true, true, false, LoadDataEn, LoadDataCn, true},
    {"AutoNoData", &Panel::SpdBtnAutoP, true, true, false, LoadDataEn, LoadDataCn, true},
    {"ProgramNoData", &Panel::SpdBtnProg, true, true, false, LoadDataEn, LoadDataCn, true},
    {"VerifyNoData", &Panel::SpdBtnVerify, true, true, false, LoadDataEn, LoadDataCn, true},
};

INSTANTIATE_TEST_SUITE_P(Preconditions, RefusedCommand, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OperationEdges, AutoWithoutProgrammersWritesTheRuleAndOneConnectLine) {
    OpsRig rig;
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    const size_t from = rig.Lines().size();
    rig.station.panel.SpdBtnAutoP.Click();
    EXPECT_EQ(OperationTexts(rig, from),
              (Strings{">---------------------------------------------------------------",
                       "Please connect device!!"}));
}

TEST(OperationEdges, CommandsThatNeedNoDataRunWithoutAnImage) {
    for (Button Panel::*command : {&Panel::SpdBtnErase, &Panel::SpdBtnBlkChk, &Panel::ReadChipIDandStatus1}) {
        OpsRig rig;
        rig.Connect();
        rig.Choose("W25x40xx");
        (rig.station.panel.*command).Click();
        rig.RunUntilIdle();
        EXPECT_TRUE(rig.ui.boxes.empty());
        EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 1u);
    }
}

TEST(OperationEdges, ABusyChannelOneIsSkippedAndChannelTwoStartsAlone) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    rig.station.panel.ReadChipIDandStatus1.Click(); // channel 1 busy, its answer not yet in
    ASSERT_TRUE(rig.Channel(1).Busy);
    const size_t from = rig.Lines().size();
    const size_t w1 = rig.tap1.writes.size();
    rig.station.panel.SpdBtnProg.Click();
    EXPECT_EQ(OperationTexts(rig, from), Strings{"Chip 2 : Do Programming......"});
    EXPECT_EQ(rig.tap1.writes.size(), w1);
    EXPECT_EQ(rig.Channel(1).StateCode, StReadId);
    EXPECT_EQ(rig.Channel(2).StateCode, StProgramBlock);
    rig.RunUntilIdle();
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 1u);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
    EXPECT_TRUE(rig.HasLine("C1: Read Chip Information success"));
    EXPECT_TRUE(rig.ChipHoldsImage(2, 0, rig.station.chip.ChipSize));
    EXPECT_TRUE(rig.sim1.Chip().Blank());
}

// ---- the stream pump --------------------------------------------------------------------

TEST(OperationEdges, StreamingFourMiBOnTwoChannelsTakesOneHundredTwentyNineTimer2Ticks) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x32xx");
    rig.LoadPattern();
    rig.station.panel.SpdBtnProg.Click();
    rig.Pump(); // the stream starts are acknowledged
    ASSERT_TRUE(rig.Channel(1).Streaming);
    ASSERT_TRUE(rig.Channel(2).Streaming);
    const size_t w1 = rig.tap1.writes.size(), w2 = rig.tap2.writes.size();
    int calls = 0;
    while ((rig.Channel(1).Streaming || rig.Channel(2).Streaming) && calls < 1000) {
        Timer2Timer(rig.station);
        ++calls;
        // No countdown while the host streams (the programmer's progress reports reload
        // it, but the channel is not busy, so it never fires).
        if (calls <= 128) {
            ASSERT_EQ(rig.Channel(1).TimeoutTicks, 0);
            ASSERT_EQ(rig.Channel(2).TimeoutTicks, 0);
        }
        rig.Pump();
        for (int ch : {1, 2}) {
            // One chunk per call and channel, in order, until the last one is out.
            const size_t w = ch == 1 ? w1 : w2;
            const auto& writes = rig.Tap(ch).writes;
            if (calls <= 128) {
                ASSERT_EQ(rig.Tap(ch).RawChunks(w), static_cast<size_t>(calls)) << "call " << calls;
                ASSERT_EQ(rig.Channel(ch).ProgressCount, static_cast<uint32_t>(calls) * 32);
                const SentWrite& chunk = writes[w + static_cast<size_t>(calls) - 1];
                ASSERT_EQ(chunk.bytes.size(), StreamChunkSize);
                ASSERT_EQ(0, std::memcmp(chunk.bytes.data(),
                                         rig.station.buffer.data() +
                                             (static_cast<size_t>(calls) - 1) * StreamChunkSize,
                                         StreamChunkSize))
                    << "chunk " << calls;
                ASSERT_TRUE(rig.Channel(ch).Streaming);
                ASSERT_FALSE(rig.Channel(ch).Busy);
            }
        }
    }
    EXPECT_EQ(calls, 129);
    for (int ch : {1, 2}) {
        EXPECT_EQ(rig.Tap(ch).RawChunks(ch == 1 ? w1 : w2), 128u);
        EXPECT_TRUE(rig.ChipHoldsImage(ch, 0, rig.station.chip.ChipSize));
        EXPECT_EQ(rig.Channel(ch).StateCode, StIdle);
        EXPECT_EQ(rig.GaugeOf(ch).color, GaugeColor::Blue);
    }
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 1u);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
}

TEST(OperationEdges, AStreamingChannelTakesNoNewCommandUntilItsStreamEnds) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x32xx");
    rig.LoadPattern();
    rig.station.panel.SpdBtnProg.Click();
    rig.Pump();
    for (int i = 0; i < 10; ++i) {
        Timer2Timer(rig.station);
        rig.Pump();
    }
    ASSERT_TRUE(rig.Channel(1).Streaming && rig.Channel(2).Streaming);
    const size_t from = rig.Lines().size();
    rig.station.panel.SpdBtnErase.Click();
    rig.station.panel.ReadChipIDandStatus1.Click();
    EXPECT_EQ(OperationTexts(rig, from), Strings{"Please connect device!!"});
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "Please connect device!");
    // The refused commands leave the streams where they were.
    EXPECT_EQ(rig.Channel(1).ProgressCount, 320u);
    EXPECT_EQ(rig.Channel(2).ProgressCount, 320u);
    rig.RunUntilIdle();
    for (int ch : {1, 2}) {
        SCOPED_TRACE(ch);
        const auto requests = rig.Tap(ch).Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().code, CmdStreamProgram) << "no erase was sent";
        EXPECT_EQ(rig.Tap(ch).RawChunks(), 128u);
        EXPECT_TRUE(rig.ChipHoldsImage(ch, 0, rig.station.chip.ChipSize));
    }
}

// The operator may start a channel-1 command while channel 2 streams: collecting the
// settings for it must not move channel 2's stream back to its start.
TEST(OperationEdges, AChannelOneCommandDuringChannelTwosStreamLeavesTheStreamAlone) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x32xx");
    rig.LoadPattern();
    rig.station.panel.ReadChipIDandStatus1.Click(); // channel 1 busy: Program starts channel 2 only
    rig.station.panel.SpdBtnProg.Click();
    rig.Pump();
    ASSERT_FALSE(rig.Channel(1).Busy);
    ASSERT_TRUE(rig.Channel(2).Streaming);
    for (int i = 0; i < 10; ++i) {
        Timer2Timer(rig.station);
        rig.Pump();
    }
    rig.station.panel.ReadChipIDandStatus1.Click();
    EXPECT_EQ(rig.Channel(2).ProgressCount, 320u);
    rig.RunUntilIdle();
    EXPECT_EQ(rig.tap2.RawChunks(), 128u);
    EXPECT_TRUE(rig.ChipHoldsImage(2, 0, rig.station.chip.ChipSize));
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 2u);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
}

TEST(OperationEdges, AChannelOneCommandDuringChannelTwosBlockProgrammingLeavesItsPosition) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    rig.station.panel.ReadChipIDandStatus1.Click();
    rig.station.panel.SpdBtnProg.Click(); // channel 2 only
    rig.port1.Pump();
    for (int i = 0; i < 1000 && rig.Channel(2).ProgressCount < 40; ++i)
        rig.port2.Pump(16); // ten blocks in
    const uint32_t at = rig.Channel(2).ProgressCount;
    ASSERT_GT(at, 0u);
    ASSERT_TRUE(rig.Channel(2).Busy);
    rig.station.panel.ReadChipIDandStatus1.Click();
    EXPECT_EQ(rig.Channel(2).ProgressCount, at);
    rig.RunUntilIdle();
    // Every block once, in order.
    const auto sent = rig.tap2.Requests();
    std::vector<uint16_t> positions;
    for (const SentRequest& r : sent)
        if (r.code == CmdProgramBlock) positions.push_back(r.argument);
    ASSERT_EQ(positions.size(), 128u);
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], i * 4);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
}

TEST(OperationEdges, AStreamedReadKeepsChannelOneButNotChannelTwo) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x32xx");
    ConfirmReadSize(rig);
    rig.station.panel.SpeedButtonRD.Click();
    rig.port1.Pump(8192); // the acknowledgement and the first raw bytes
    ASSERT_TRUE(rig.station.link.RawReadActive);
    const size_t from = rig.Lines().size();
    const size_t w1 = rig.tap1.writes.size();
    rig.station.panel.SpdBtnErase.Click();
    EXPECT_EQ(OperationTexts(rig, from), Strings{"Chip 2 : Do Erase......"});
    EXPECT_EQ(rig.tap1.writes.size(), w1);
    rig.RunUntilIdle();
    EXPECT_EQ(rig.station.link.RawReadCount, 4u * 1024 * 1024);
    EXPECT_EQ(rig.CountLines("目标芯片数据已读出。"), 1u);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
}

// ---- time-outs in ticks ------------------------------------------------------------------

TEST(OperationEdges, TimeOutsFireOnTheirExactTickInChannelOrder) {
    struct Case {
        Button Panel::*command;
        int ticks;
        Edition edition;
        Strings lines;
    };
    const Case cases[] = {
        // EraseTime 400 of the W25x40xx: 400 × 5 ticks.
        {&Panel::SpdBtnErase,
         2000,
         Edition::English,
         {"Chip 1 : Operation Time Out", "C1: Operation Failed!", "Chip 2 : Operation Time Out",
          "C2: Operation Failed!"}},
        {&Panel::SpdBtnErase,
         2000,
         Edition::Chinese,
         {"芯片1 ：操作超时！", "C1: 操作失败！", "芯片2 ：操作超时！", "C2: 操作失败！"}},
        {&Panel::SpdBtnDownLoad,
         500,
         Edition::English,
         {"Programmer 1 : Operation Time Out!", "C1: Operation Failed!", "Programmer 2 : Operation Time Out!",
          "C2: Operation Failed!"}},
        {&Panel::SpdBtnDownLoad,
         500,
         Edition::Chinese,
         {"编程器1 ：操作超时！", "C1: 操作失败！", "编程器2 ：操作超时！", "C2: 操作失败！"}},
    };
    for (const Case& c : cases) {
        sim::SimOptions silent;
        silent.faults.silenceAfter = 1;
        OpsRig rig(c.edition, silent, silent);
        rig.Connect();
        rig.Choose("W25x40xx");
        rig.LoadPattern();
        (rig.station.panel.*c.command).Click();
        rig.Pump();
        const size_t from = rig.Lines().size();
        for (int i = 1; i < c.ticks; ++i)
            rig.Tick();
        EXPECT_TRUE(rig.Texts(from).empty());
        EXPECT_TRUE(rig.Channel(1).Busy && rig.Channel(2).Busy);
        rig.Tick();
        EXPECT_EQ(rig.Texts(from), c.lines);
        for (int ch : {1, 2}) {
            EXPECT_FALSE(rig.Channel(ch).Busy);
            EXPECT_EQ(rig.GaugeOf(ch).color, GaugeColor::Red);
            EXPECT_EQ(rig.GaugeOf(ch).progress, rig.GaugeOf(ch).maximum);
        }
        // Counted once: the count stays below zero afterwards and never fires again.
        for (int i = 0; i < 3000; ++i)
            rig.Tick();
        EXPECT_EQ(rig.Texts(from).size(), c.lines.size());
    }
}

// A programmer that reports progress now and then keeps its operation alive however
// long it takes; the 5 s of silence after its last word end it.
TEST(OperationEdges, ProgressEveryFourSecondsNeverTimesOut) {
    sim::SimOptions silent;
    silent.faults.silenceAfter = 1;
    OpsRig rig(Edition::English, silent, {});
    rig.Connect();
    rig.Choose("W25x40xx");
    rig.station.panel.SpdBtnErase.Click();
    rig.Pump();
    std::vector<uint8_t> info = {CmdInfo, PhaseErase, 0, 0, 0, 0, 0};
    unsigned sum = 0;
    for (uint8_t b : info)
        sum += b;
    info.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    std::vector<uint8_t> frame(2 * info.size() + 7);
    frame.resize(EncodeFrame(info.data(), info.size(), frame.data(), frame.size()) - 5);
    for (int i = 0; i < 3000; ++i) {
        if (i % 400 == 0) rig.station.listener1.OnReceiveData(frame.data(), frame.size());
        rig.Tick();
    }
    EXPECT_TRUE(rig.Channel(1).Busy);
    EXPECT_EQ(rig.CountLines("Chip 1 : Operation Time Out"), 0u);
    // The last packet came at tick 2800: the 500th tick after it ends the erase.
    int more = 0;
    while (rig.Channel(1).Busy && more < 1000) {
        rig.Tick();
        ++more;
    }
    EXPECT_EQ(more, 2800 + 500 - 3000);
    EXPECT_EQ(rig.CountLines("Chip 1 : Operation Time Out"), 1u);
}

// ---- online serial numbers -----------------------------------------------------------------

TEST(OperationEdges, OnlineSerialNumbersAreWrittenBeforeSendingAndAdvanceAfterEachGoodVerify) {
    OpsRig rig;
    rig.ports.ports = {"sim0"}; // one programmer: one chip per run
    rig.Connect();
    ASSERT_TRUE(rig.Channel(1).Connected);
    ASSERT_FALSE(rig.Channel(2).Connected);
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    Panel& p = rig.station.panel;
    p.CheckBoxSN.SetChecked(true);
    ASSERT_TRUE(p.ChkBoxPCSN.enabled);
    p.ChkBoxPCSN.checked = true;
    p.SNEdit.text = "0x00000000";
    p.GainEdit.text = "0x01";
    p.AddrEdit.text = "0x00001000"; // inside block 4
    p.EnEraseChk.checked = true;    // flash takes a new number only after an erase
    for (const char* after : {"0x00000001", "0x00000002"}) {
        SCOPED_TRACE(after);
        const uint32_t number = static_cast<uint32_t>(std::stoul(p.SNEdit.text, nullptr, 16));
        const size_t w = rig.tap1.writes.size();
        p.SpdBtnAutoP.Click();
        // The image holds the number before the first block leaves.
        EXPECT_EQ(GetU32(rig.station.buffer.data() + 0x1000), number);
        rig.RunUntilIdle();
        const auto sent = rig.tap1.Requests(w);
        const auto block4 = std::find_if(sent.begin(), sent.end(), [](const SentRequest& r) {
            return r.code == CmdProgramBlock && r.argument == 4;
        });
        ASSERT_NE(block4, sent.end());
        EXPECT_EQ(GetU32(&block4->packet[PacketHeaderSize + SettingsBlockSize]), number);
        uint8_t chip[4];
        rig.sim1.Chip().Read(0x1000, chip, 4);
        EXPECT_EQ(GetU32(chip), number);
        EXPECT_EQ(p.SNEdit.text, after);
        EXPECT_EQ(rig.CountLines("C1: Operation Success!"), after[9] == '1' ? 1u : 2u);
    }
}

TEST(OperationEdges, AFailedVerificationDoesNotAdvanceTheSerialNumber) {
    sim::SimOptions bad;
    bad.faults.errorOp = sim::Operation::Verify;
    bad.faults.errorCode = 0x31;
    OpsRig rig(Edition::English, bad, {});
    rig.ports.ports = {"sim0"};
    rig.Connect();
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    Panel& p = rig.station.panel;
    p.CheckBoxSN.SetChecked(true);
    p.ChkBoxPCSN.checked = true;
    p.SNEdit.text = "0x00000007";
    p.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    EXPECT_EQ(rig.CountLines("C1: Operation Failed!"), 1u);
    EXPECT_EQ(p.SNEdit.text, "0x00000007");
}

// ---- options of the chip-setting page and the keyboard start -----------------------------

TEST(OperationEdges, LimitedNumberFollowsItsCount) {
    OpsRig rig;
    Panel& p = rig.station.panel;
    EXPECT_FALSE(p.ChkBoxNumb.checked);
    p.SpinEditNumb.SetValue(5);
    EXPECT_TRUE(p.ChkBoxNumb.checked);
    p.SpinEditNumb.SetValue(12);
    EXPECT_TRUE(p.ChkBoxNumb.checked);
    p.SpinEditNumb.SetValue(0);
    EXPECT_FALSE(p.ChkBoxNumb.checked);
    // The operator may still set the box by hand.
    p.ChkBoxNumb.SetChecked(true);
    EXPECT_TRUE(p.ChkBoxNumb.checked);
}

TEST(OperationEdges, AutoChipDetectionEnablesItsTimings) {
    OpsRig rig;
    Panel& p = rig.station.panel;
    // Both start enabled although the box is unchecked; the first click sets them in line.
    EXPECT_FALSE(p.CheckBoxAut.checked);
    EXPECT_TRUE(p.SpinEditIn.enabled && p.SpinEditOut.enabled);
    for (bool on : {true, false, true}) {
        p.CheckBoxAut.SetChecked(on);
        EXPECT_EQ(p.SpinEditIn.enabled, on);
        EXPECT_EQ(p.SpinEditOut.enabled, on);
    }
}

TEST(OperationEdges, SpaceOrEnterStartAutoOnlyWhenItsButtonIsEnabled) {
    struct Case {
        Key key;
        bool enabled;
        bool starts;
    };
    for (const Case& c :
         {Case{Key::Space, true, true}, Case{Key::Enter, true, true}, Case{Key::Other, true, false},
          Case{Key::Space, false, false}, Case{Key::Enter, false, false}}) {
        OpsRig rig;
        rig.Connect();
        rig.Choose("W25x40xx");
        rig.LoadPattern();
        rig.station.panel.SpdBtnAutoP.enabled = c.enabled;
        const size_t w = rig.tap1.writes.size();
        FormKeyPress(rig.station, c.key);
        EXPECT_EQ(rig.Channel(1).Busy, c.starts);
        EXPECT_EQ(AutoSequence(rig.Channel(1)), c.starts);
        EXPECT_EQ(rig.tap1.writes.size() > w, c.starts);
        EXPECT_EQ(rig.HasLine(">-----"), c.starts);
    }
}

// ---- the modal dialogs of the channel-1 commands -------------------------------------------

TEST(OperationEdges, ReadSizeDialogNeverConfirmedRefusesTheReadAndLaterKeepsTheLastChoice) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x40xx");
    rig.LoadPattern(0x1800);      // a loaded image of 6 KiB
    rig.dialogs.script = nullptr; // closed with its close box
    const size_t from = rig.Lines().size();
    const size_t w = rig.tap1.writes.size();
    rig.station.panel.SpeedButtonRD.Click();
    EXPECT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(OperationTexts(rig, from),
              Strings{"Read size is 0: choose a read size in the dialog first, nothing is read!"});
    EXPECT_EQ(rig.tap1.writes.size(), w);
    EXPECT_FALSE(rig.Channel(1).Busy);

    // Confirmed with the loaded file's size: 6 KiB, read in two blocks.
    rig.dialogs.script = [](ControlSet& win) {
        if (auto* rd = dynamic_cast<RdSetForm*>(&win)) {
            EXPECT_TRUE(rd->RadioBtnRFIL.enabled);
            rd->RadioBtnRFIL.SetChecked(true);
            rd->BitBtn1.Click();
        }
    };
    rig.station.panel.SpeedButtonRD.Click();
    EXPECT_EQ(rig.station.load.ReadSize, 0x1800u);
    EXPECT_EQ(rig.GaugeOf(1).maximum, 6);
    rig.RunUntilIdle();
    EXPECT_EQ(rig.tap1.Requests(w).size(), 2u);

    // Closed again without OK: the read goes ahead with the last confirmed size.
    rig.dialogs.script = nullptr;
    const size_t w2 = rig.tap1.writes.size();
    rig.station.panel.SpeedButtonRD.Click();
    EXPECT_EQ(rig.station.load.ReadSize, 0x1800u);
    rig.RunUntilIdle();
    EXPECT_EQ(rig.tap1.Requests(w2).size(), 2u);
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 2u);
}

TEST(OperationEdges, ClosingTheAddressWriteDialogWritesNothingEvenAfterAnEarlierWrite) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("24xx02");
    rig.dialogs.script = [](ControlSet& win) {
        if (auto* adr = dynamic_cast<SetAdrForm*>(&win)) {
            adr->EditAdr.text = "0x0020";
            adr->EditData.text = "Q";
            adr->BitBtn1.Click();
        }
    };
    rig.station.panel.AddressWrite1.Click();
    rig.RunUntilIdle();
    EXPECT_EQ(rig.sim1.Chip().Get(0x20), 'Q');
    const size_t w = rig.tap1.writes.size();
    const size_t from = rig.Lines().size();
    rig.dialogs.script = nullptr;
    rig.station.panel.AddressWrite1.Click();
    EXPECT_EQ(rig.tap1.writes.size(), w);
    EXPECT_TRUE(rig.Texts(from).empty());
    EXPECT_FALSE(rig.Channel(1).Busy);
}

// ---- answers that stretch the receive path -------------------------------------------------

// A block of 0xC0 (or 0xDB) bytes doubles in its frame; such an answer is still taken.
TEST(OperationEdges, ReadBlocksWhoseEveryByteIsEscapedAreNotDropped) {
    struct Case {
        const char* chip;
        uint8_t fill;
        uint32_t bytes;
    };
    for (const Case& c :
         {Case{"W25x40xx", 0xC0, 512 * 1024}, Case{"W25x40xx", 0xDB, 512 * 1024},
          Case{"AT45DB16E", 0xDB, 2 * 1024 * 1024}, Case{"AT45DB16E", 0xC0, 2 * 1024 * 1024}}) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.fill));
        OpsRig rig;
        rig.Connect();
        rig.Choose(c.chip);
        ConfirmReadSize(rig);
        rig.station.panel.ReadChipIDandStatus1.Click(); // the programmer learns the chip type
        rig.RunUntilIdle();
        const std::vector<uint8_t> fill(c.bytes, c.fill);
        rig.sim1.Chip().Write(0, fill.data(), fill.size(), false);
        const std::vector<uint8_t> spare(64 * 1024, c.fill);
        if (c.chip[0] == 'A') rig.sim1.Chip().Write(SpareAreaBase, spare.data(), spare.size(), false);
        rig.station.panel.SpeedButtonRD.Click();
        rig.RunUntilIdle();
        EXPECT_TRUE(rig.ui.boxes.empty());
        EXPECT_EQ(rig.CountLines("C1: Chip Data has been read out."), 1u);
        EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 2u);
        EXPECT_TRUE(std::all_of(rig.station.buffer.data(), rig.station.buffer.data() + c.bytes,
                                [&](uint8_t b) { return b == c.fill; }));
    }
}

// The programmer may send the acknowledgement of a streamed read and the first chip
// bytes in one piece: those bytes are chip data, the first of the image.
TEST(OperationEdges, StreamedReadAcknowledgementAndFirstRawBytesInOneChunk) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x32xx");
    ConfirmReadSize(rig);
    rig.station.panel.SpeedButtonRD.Click(); // channel 1 awaits the acknowledgement
    ASSERT_EQ(rig.Channel(1).StateCode, StStreamRead);
    std::vector<uint8_t> ack = {CmdStreamRead, 0, 0, QualifierWide, 7, 6, 1, 0, StatusAck};
    const uint16_t crc = PacketCrc(ack.data(), 0, static_cast<uint32_t>(ack.size() - 1));
    ack.push_back(static_cast<uint8_t>(crc));
    ack.push_back(static_cast<uint8_t>(crc >> 8));
    std::vector<uint8_t> chunk(2 * ack.size() + 7);
    chunk.resize(EncodeFrame(ack.data(), ack.size(), chunk.data(), chunk.size()) - 5);
    // Chip data full of delimiters and escapes: none of it is a frame any more.
    std::vector<uint8_t> raw(1500);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = i % 3 == 0 ? 0xC0 : i % 3 == 1 ? 0xDB : static_cast<uint8_t>(i);
    chunk.insert(chunk.end(), raw.begin(), raw.end());
    rig.station.listener1.OnReceiveData(chunk.data(), chunk.size());
    EXPECT_TRUE(rig.station.link.RawReadActive);
    EXPECT_EQ(rig.station.link.RawReadCount, raw.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), rig.station.buffer.data()));
    EXPECT_EQ(rig.station.panel.EditRD.text, "0x000005DC");
    EXPECT_FALSE(rig.Channel(1).Busy);
    // The rest follows in reads of its own and completes the image.
    std::vector<uint8_t> rest(2048, 0x11);
    for (uint32_t left = 4 * 1024 * 1024 - 1500; left > 0;) {
        const size_t n = std::min<size_t>(left, rest.size());
        rig.station.listener1.OnReceiveData(rest.data(), n);
        left -= static_cast<uint32_t>(n);
    }
    EXPECT_FALSE(rig.station.link.RawReadActive);
    EXPECT_EQ(rig.CountLines("目标芯片数据已读出。"), 1u);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), rig.station.buffer.data()));
    EXPECT_EQ(rig.station.buffer[4 * 1024 * 1024 - 1], 0x11);
}

} // namespace
} // namespace tqv::test
