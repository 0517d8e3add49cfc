// Listing the ports, searching them and judging the identification replies.

#include "link_fixture.h"

#include "app/discovery.h"
#include "core/info_log.h"
#include "link/discovery.h"
#include "link/requests.h"
#include "sim/sim_port.h"

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

struct FakeFirmware : FirmwareUpgrader {
    std::string version;
    std::vector<int> started;
    std::string VersionText() const override { return version; }
    void StartFirmwareUpgrade(ProgrammerChannel& ch) override { started.push_back(ch.Number); }
};

class Discovery : public ::testing::Test {
protected:
    Station& st() { return rig.st(); }
    Combo& list() { return st().panel.ComboBoxCOM; }
    void Search() { st().panel.BitBtnFindCOM.Click(); }
    LinkRig rig;
};

TEST_F(Discovery, FreshListsTheOpenablePortsAndShowsTheLast) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"};
    rig.ports.unopenable = {"/dev/ttyUSB1"};
    st().channel1.Connected = st().channel1.Busy = true;
    rig.port1.open = true;
    st().link.DevicesFound = 2;
    st().panel.BitBtnFresh.Click();
    EXPECT_EQ(list().items, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM0"}));
    EXPECT_EQ(list().text, "/dev/ttyACM0");
    EXPECT_FALSE(rig.port1.open);
    EXPECT_FALSE(st().channel1.Connected);
    EXPECT_FALSE(st().channel1.Busy);
    EXPECT_EQ(st().link.DevicesFound, 0);
    EXPECT_TRUE(rig.port1.opened.empty());

    rig.ports.ports.clear();
    st().panel.BitBtnFresh.Click();
    EXPECT_TRUE(list().items.empty());
    EXPECT_EQ(list().text, "No Device Avalible");
}

TEST_F(Discovery, APortThatCannotBeUsedIsToldOnceWithItsReason) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    rig.ports.unopenable = {"/dev/ttyUSB0"};
    const std::string line =
        "Port /dev/ttyUSB0 cannot be used: permission denied. Add yourself to the dialout "
        "group (sudo usermod -aG dialout $USER), then log out and in.";
    auto told = [&] {
        size_t n = 0;
        for (const std::string& l : rig.lines())
            n += l.find(line) != std::string::npos;
        return n;
    };
    // Start-up runs Fresh and then the search: one line, not two.
    st().panel.BitBtnFresh.Click();
    Search();
    rig.scheduler.RunAll();
    EXPECT_EQ(told(), 1u);
    // The port that can be used becomes channel 1, as the search binds the list.
    EXPECT_EQ(list().items, std::vector<std::string>{"/dev/ttyUSB1"});
    // A search the operator asks for says it again.
    Search();
    rig.scheduler.RunAll();
    EXPECT_EQ(told(), 2u);

    struct Case {
        PortTrouble trouble;
        std::string text;
    };
    const Case cases[] = {
        {{PortFault::Missing, {}, 0, {}},
         "Port /dev/ttyUSB0 cannot be used: it does not exist. Plug the programmer in, "
         "or check the port name."},
        {{PortFault::NotSerial, {}, 0, {}},
         "Port /dev/ttyUSB0 cannot be used: it is not a serial device. Check the "
         "port name."},
        {{PortFault::Busy, "minicom", 4242, {}},
         "Port /dev/ttyUSB0 cannot be used: it is held by another program "
         "(minicom, process 4242). Close that program, then search again."},
        {{PortFault::Busy, {}, 0, {}},
         "Port /dev/ttyUSB0 cannot be used: it is held by another program. Close that "
         "program (fuser -v /dev/ttyUSB0 names it), then search again."},
        {{PortFault::Unknown, {}, 0, "Input/output error"},
         "Port /dev/ttyUSB0 cannot be used: Input/output error."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortTroubleText("/dev/ttyUSB0", c.trouble, Edition::English), c.text);
        EXPECT_NE(
            PortTroubleText("/dev/ttyUSB0", c.trouble, Edition::Chinese).find("端口/dev/ttyUSB0无法使用"),
            std::string::npos);
    }
}

// ---- stable channels ----------------------------------------------------------------------

TEST_F(Discovery, APortBusyAtTheStartDoesNotMoveTheOtherProgrammerLater) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    rig.ports.unopenable = {"/dev/ttyUSB0"};
    // The first search binds by position: the one usable port is channel 1.
    Search();
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.port1.opened, std::vector<std::string>{"/dev/ttyUSB1"});
    EXPECT_TRUE(rig.port2.opened.empty());
    // Freed, the first port goes to the free channel; the programmer stays on channel 1.
    rig.ports.unopenable.clear();
    const size_t from = rig.lines().size();
    Search();
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.port1.opened.back(), "/dev/ttyUSB1");
    EXPECT_EQ(rig.port2.opened, std::vector<std::string>{"/dev/ttyUSB0"});
    const std::vector<std::string> lines(rig.lines().begin() + static_cast<long>(from), rig.lines().end());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "> 14:03:27 Checking Device 1 In /dev/ttyUSB1............");
    EXPECT_EQ(lines[1], "> 14:03:27 Checking Device 2 In /dev/ttyUSB0............");
}

TEST_F(Discovery, AProgrammerKeepsItsChannelByItsSerialNumberWhenItsPortNameChanges) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    rig.ports.keys = {{"/dev/ttyUSB0", "usb:A"}, {"/dev/ttyUSB1", "usb:B"}};
    Search();
    rig.scheduler.RunAll();
    // Plugged in again in the other order, the system numbers them the other way round.
    rig.ports.keys = {{"/dev/ttyUSB0", "usb:B"}, {"/dev/ttyUSB1", "usb:A"}};
    Search();
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.port1.opened, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(rig.port2.opened, (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB0"}));
    // With only B there, B keeps channel 2 and channel 1 waits for A.
    rig.ports.ports = {"/dev/ttyUSB0"};
    Search();
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.port1.opened.size(), 2u);
    EXPECT_EQ(rig.port2.opened.back(), "/dev/ttyUSB0");
}

// ---- ports that come and go -----------------------------------------------------------------

class HotPlug : public Discovery {
protected:
    // Both programmers found on two ports.
    void SetUp() override {
        rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
        Search();
        rig.scheduler.RunAll();
        for (ProgrammerChannel* ch : {&st().channel1, &st().channel2})
            ch->Connected = true;
    }
    void Changed() {
        PortsChanged(st());
        rig.scheduler.RunAll();
    }
};

TEST_F(HotPlug, AGoneProgrammerIsReleasedAndComesBackOnItsChannelWithoutTouchingTheOther) {
    rig.ports.absent = {"/dev/ttyUSB0"};
    Changed();
    EXPECT_FALSE(rig.port1.open);
    EXPECT_FALSE(st().channel1.Connected);
    EXPECT_EQ(rig.lines().back(), "> 14:03:27 C1: Programmer 1 on /dev/ttyUSB0: disconnected!");

    // Channel 2 is at work when channel 1's programmer comes back.
    st().channel2.Busy = true;
    const size_t written2 = rig.port2.written.size();
    const size_t opened2 = rig.port2.opened.size();
    const int closes2 = rig.port2.closes;
    rig.ports.absent.clear();
    const size_t from = rig.lines().size();
    PortsChanged(st());
    EXPECT_EQ(rig.port1.opened.back(), "/dev/ttyUSB0");
    EXPECT_TRUE(rig.port1.open);
    EXPECT_EQ(rig.lines().back(), "> 14:03:27 Checking Device 1 In /dev/ttyUSB0............");
    rig.scheduler.RunAll();
    // The query went, as the search sends it; no answer came, as the search says too.
    EXPECT_EQ(rig.port1.written.size(), 20u);
    EXPECT_EQ(rig.lines()[from + 1], "> 14:03:27 C1: No Device Found!");
    EXPECT_TRUE(st().channel2.Busy);
    EXPECT_EQ(rig.port2.written.size(), written2);
    EXPECT_EQ(rig.port2.opened.size(), opened2);
    EXPECT_EQ(rig.port2.closes, closes2);

    // A change that concerns neither leaves both alone.
    const size_t lines = rig.lines().size();
    Changed();
    EXPECT_EQ(rig.lines().size(), lines);
    EXPECT_EQ(rig.port1.opened.size(), 2u);
}

TEST_F(HotPlug, ANewcomerWithoutAFreeChannelOrThatCannotBeUsedWaits) {
    rig.ports.ports.push_back("/dev/ttyUSB2");
    Changed();
    EXPECT_EQ(rig.port1.opened.size(), 1u);
    EXPECT_EQ(rig.port2.opened.size(), 1u);

    // Channel 2's programmer goes; the newcomer takes the free channel only once it
    // can be opened, and its reason is told once, not at every change.
    rig.ports.absent = {"/dev/ttyUSB1"};
    rig.ports.unopenable = {"/dev/ttyUSB2"};
    Changed();
    Changed();
    size_t told = 0;
    for (const std::string& l : rig.lines())
        told += l.find("Port /dev/ttyUSB2 cannot be used: permission denied.") != std::string::npos;
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(rig.port2.opened.size(), 1u);
    rig.ports.unopenable.clear();
    Changed();
    EXPECT_EQ(rig.port2.opened.back(), "/dev/ttyUSB2");
}

TEST_F(HotPlug, NothingMovesWhileASearchOpensItsPorts) {
    Search(); // channel 1's port is open, channel 2's step waits
    rig.ports.absent = {"/dev/ttyUSB0"};
    const size_t opened = rig.port1.opened.size() + rig.port2.opened.size();
    const size_t lines = rig.lines().size();
    PortsChanged(st());
    EXPECT_TRUE(rig.port1.open);
    EXPECT_EQ(rig.port1.opened.size() + rig.port2.opened.size(), opened);
    EXPECT_EQ(rig.lines().size(), lines);
    // Once the search is done, the change is acted upon.
    rig.scheduler.RunAll();
    PortsChanged(st());
    EXPECT_FALSE(rig.port1.open);
}

TEST_F(Discovery, NoPortsOpensNothing) {
    Search();
    rig.scheduler.RunAll();
    EXPECT_EQ(list().text, "No Device Avalible");
    EXPECT_TRUE(rig.port1.opened.empty());
    EXPECT_TRUE(rig.port2.opened.empty());
    EXPECT_TRUE(rig.lines().empty());
}

TEST_F(Discovery, SearchOpensTheFirstTwoAndQueriesEachAfterFiftyMilliseconds) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    st().panel.GaugeBar1.color = GaugeColor::Red;
    st().panel.GaugeBar1.progress = 9;
    st().channel2.RxCount = 5;
    Search();
    EXPECT_EQ(st().panel.GaugeBar1.color, GaugeColor::Blue);
    EXPECT_EQ(st().panel.GaugeBar1.progress, 0);
    EXPECT_FALSE(st().panel.GaugeBar1.enabled);
    EXPECT_EQ(st().channel2.RxCount, 0);
    // Both are open, their queries wait out the 50 ms together, not one after the other.
    EXPECT_EQ(rig.port1.opened, std::vector<std::string>{"/dev/ttyUSB0"});
    EXPECT_EQ(rig.port2.opened, std::vector<std::string>{"/dev/ttyUSB1"});
    EXPECT_TRUE(rig.port1.written.empty());
    EXPECT_TRUE(rig.port2.written.empty());
    ASSERT_EQ(rig.scheduler.calls.size(), 1u);
    EXPECT_EQ(rig.scheduler.calls.front().ms, 50);
    rig.scheduler.Advance(49);
    EXPECT_TRUE(rig.port1.written.empty());
    rig.scheduler.Advance(1);
    const Bytes query(IdentifyQuery.begin(), IdentifyQuery.end());
    EXPECT_EQ(rig.port1.written, query);
    EXPECT_EQ(rig.port2.written, query);
    EXPECT_EQ(list().items.size(), 3u); // the third stays listed, unopened
    EXPECT_EQ(rig.lines(),
              (std::vector<std::string>{"> 14:03:27 Checking Device 1 In /dev/ttyUSB0............",
                                        "> 14:03:27 Checking Device 2 In /dev/ttyUSB1............"}));
    EXPECT_EQ(st().panel.InfoPanel.caption, "Searching Devices............");
    EXPECT_EQ(st().channel1.TimeoutTicks, 500);
}

// A port where nothing answers gets the line a wrong reply gets, one second after its
// own query; an answered port, a wrong reply, a closed port or a newer search add none.
TEST_F(Discovery, SilenceForASecondAfterTheQueryIsNoDeviceFound) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    const std::vector<std::string> checking = {"> 14:03:27 Checking Device 1 In /dev/ttyUSB0............",
                                               "> 14:03:27 Checking Device 2 In /dev/ttyUSB1............"};
    auto withLines = [&](std::vector<std::string> more) {
        std::vector<std::string> all = checking;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };

    // Neither answers: both queries went out together, so both seconds are up together.
    Search();
    rig.scheduler.Advance(1049);
    EXPECT_EQ(rig.lines(), checking) << "not a moment before the second is up";
    rig.scheduler.Advance(1);
    EXPECT_EQ(rig.lines(), withLines({"> 14:03:27 C1: No Device Found!", "> 14:03:27 C2: No Device Found!"}));
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.lines(), withLines({"> 14:03:27 C1: No Device Found!", "> 14:03:27 C2: No Device Found!"}));

    // Channel 1 connects, channel 2 answers wrongly: one line each, and no more.
    rig.station->panel.InfoMemo.Clear();
    Search();
    rig.scheduler.Advance(100);
    rig.port1.Deliver(Frame(IdentPacket("TolvanQV-Zeza V3.10")));
    rig.port2.Deliver(Frame(IdentPacket("SomethingElse V1")));
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.lines(), withLines({"> 14:03:27 C1: Find Device: TolvanQV-Zeza V3.10!",
                                      "> 14:03:27 C2: No Device Found!"}));

    // A port closed within the second (as a hang-up closes it), or a refresh, ends the wait.
    rig.station->panel.InfoMemo.Clear();
    Search();
    rig.scheduler.Advance(100);
    rig.port2.Close();
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.lines(), withLines({"> 14:03:27 C1: No Device Found!"}));
    rig.station->panel.InfoMemo.Clear();
    Search();
    rig.scheduler.Advance(100);
    st().panel.BitBtnFresh.Click();
    rig.scheduler.RunAll();
    EXPECT_EQ(rig.lines(), checking);

    // A late reply is still judged: a slow programmer connects after the line.
    rig.station->panel.InfoMemo.Clear();
    Search();
    rig.scheduler.RunAll();
    rig.port1.Deliver(Frame(IdentPacket("TolvanQV-Zeza V3.10")));
    EXPECT_TRUE(st().channel1.Connected);
    ASSERT_FALSE(rig.lines().empty());
    EXPECT_EQ(rig.lines().back(), "> 14:03:27 C1: Find Device: TolvanQV-Zeza V3.10!");
}

TEST_F(Discovery, OpenErrorShowsTheReasonAndStopsTheSearch) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    rig.port2.failOpenWith = "Error opening serial port:/dev/ttyUSB1 (Device or resource busy)";
    Search();
    rig.scheduler.RunAll();
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(rig.ui.boxes[0].text, rig.port2.failOpenWith);
    EXPECT_TRUE(rig.port1.open); // channel 1 keeps its state
    EXPECT_EQ(rig.port1.written.size(), IdentifyQuery.size());

    rig.ui.boxes.clear();
    rig.port1.failOpenWith = "Error opening serial port:/dev/ttyUSB0 (Permission denied)";
    rig.port2.failOpenWith.clear();
    Search();
    rig.scheduler.RunAll();
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_TRUE(rig.port2.opened.empty());
}

TEST_F(Discovery, RefreshDuringTheWaitEndsTheSearch) {
    rig.ports.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    Search();
    st().panel.BitBtnFresh.Click();
    rig.scheduler.RunAll();
    EXPECT_TRUE(rig.port1.written.empty());
    EXPECT_TRUE(rig.port2.written.empty());
    EXPECT_FALSE(rig.port1.open);
    EXPECT_FALSE(rig.port2.open);
}

class Identify : public Discovery {
protected:
    // The query, then the programmer's reply to it.
    void Reply(int channel, const Bytes& packet) {
        SendIdentifyQuery(st().Channel(channel));
        (channel == 1 ? rig.port1 : rig.port2).Deliver(Frame(packet));
    }
    FakeFirmware firmware;
};

TEST_F(Identify, RepliesThatAreNotAProgrammer) {
    struct Case {
        const char* name;
        Bytes packet;
    };
    const Case cases[] = {
        {"bad header", IdentPacket("TolvanQV-Zeza V3.10", 0xFF, {0xA3, 0xA5, 0x36})},
        {"length 0", IdentPacket("TolvanQV-Zeza V3.10", 0)},
        {"other text", IdentPacket("SomethingElse V1")},
        {"text cut by a control byte", IdentPacket("Tolvan\rQV-Zeza V3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.station->panel.InfoMemo.Clear();
        Reply(2, c.packet);
        EXPECT_FALSE(st().channel2.Connected);
        EXPECT_EQ(rig.lines(), std::vector<std::string>{"> 14:03:27 C2: No Device Found!"});
    }
    EXPECT_EQ(st().link.DevicesFound, 0);
    // Frames that do not decode are dropped without a word.
    rig.station->panel.InfoMemo.Clear();
    rig.port1.Deliver({0xC0, 0xA3, 0xDB, 0x01, 0xC0, 0xC0, 1, 2, 0xC0});
    EXPECT_TRUE(rig.lines().empty());
}

TEST_F(Identify, LongTextConnectsAndShowsTheWholeText) {
    st().channel1.StateCode = StProgramBlock;
    Reply(1, IdentPacket("TolvanQV-Zeza V3.10"));
    EXPECT_TRUE(st().channel1.Connected);
    EXPECT_EQ(st().channel1.StateCode, StIdle);
    EXPECT_EQ(st().channel1.TimeoutTicks, 500);
    EXPECT_TRUE(st().panel.GaugeBar1.enabled);
    EXPECT_EQ(st().link.DevicesFound, 1);
    EXPECT_EQ(st().panel.InfoPanel.caption, "TolvanQV-Zeza V3.10");
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"> 14:03:27 C1: Find Device: TolvanQV-Zeza V3.10!"});
    // Channel 2's text never reaches the device panel.
    Reply(2, IdentPacket("TolvanQV-Zeza V3.20"));
    EXPECT_EQ(st().link.DevicesFound, 2);
    EXPECT_EQ(st().panel.InfoPanel.caption, "TolvanQV-Zeza V3.10");
    ASSERT_FALSE(rig.lines().empty());
    EXPECT_EQ(rig.lines().back(), "> 14:03:27 C2: Find Device: TolvanQV-Zeza V3.20!");
}

TEST_F(Identify, ChineseEditionText) {
    LinkRig cn(Edition::Chinese);
    SendIdentifyQuery(cn.st().channel1);
    SendIdentifyQuery(cn.st().channel2);
    cn.port1.Deliver(Frame(IdentPacket("TolvanQV-Zeza V3.10")));
    cn.port2.Deliver(Frame(IdentPacket("nothing")));
    EXPECT_EQ(cn.lines(), (std::vector<std::string>{"> 14:03:27 C1: 找到设备 ：TolvanQV-Zeza V3.10!",
                                                    "> 14:03:27 C2: 未找到设备!"}));
}

TEST_F(Identify, OlderFirmwareOrLoaderGoesToTheUpgrade) {
    st().linkCtx.firmware = &firmware;
    firmware.version = "V3.20";
    Reply(1, IdentPacket("TolvanQV-Zeza V3.10"));
    Reply(2, IdentPacket("TolvanQV Loader"));
    EXPECT_EQ(firmware.started, (std::vector<int>{1, 2}));
    EXPECT_FALSE(st().channel1.Connected);
    EXPECT_FALSE(st().channel2.Connected);
    EXPECT_TRUE(rig.lines().empty());
    EXPECT_EQ(st().link.DevicesFound, 0);
    // Not lower: connected.
    firmware.version = "V3.10";
    Reply(1, IdentPacket("TolvanQV-Zeza V3.10"));
    EXPECT_TRUE(st().channel1.Connected);
    EXPECT_EQ(firmware.started.size(), 2u);
}

TEST_F(Identify, WithoutAnImageTheShortTextLeavesTheChannelQuietlyUnconnected) {
    Reply(1, IdentPacket("TolvanQV Loader"));
    EXPECT_FALSE(st().channel1.Connected);
    EXPECT_TRUE(rig.lines().empty());
}

TEST_F(Identify, OneReplyPerQuery) {
    // Without a query nothing is judged, not even a programmer's reply.
    rig.port1.Deliver(Frame(IdentPacket("TolvanQV-Zeza V3.10")));
    EXPECT_FALSE(st().channel1.Connected);
    EXPECT_TRUE(rig.lines().empty());
    // Noise that does not decode leaves the query open; the first decodable frame
    // answers it, and the frames after it go unheard, a programmer's included.
    SendIdentifyQuery(st().channel1);
    rig.port1.Deliver({0xC0, 0xA3, 0xDB, 0x01, 0xC0});
    rig.port1.Deliver(Frame(IdentPacket("nothing")));
    rig.port1.Deliver(Concat({Frame(IdentPacket("nothing")), Frame(IdentPacket("TolvanQV-Zeza V3.10"))}));
    EXPECT_FALSE(st().channel1.Connected);
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"> 14:03:27 C1: No Device Found!"});
    // The next query is answered again.
    Reply(1, IdentPacket("TolvanQV-Zeza V3.10"));
    EXPECT_TRUE(st().channel1.Connected);
    ASSERT_FALSE(rig.lines().empty());
    EXPECT_EQ(rig.lines().back(), "> 14:03:27 C1: Find Device: TolvanQV-Zeza V3.10!");
}

// A port whose device never stops sending must not grow the pane: after one query the
// stream writes one line, and even a reply to every query only fills the pane to its
// bound, with the memory it took when it first became full.
TEST_F(Identify, EndlessFramesOnAnUnconnectedChannelKeepThePaneFlat) {
    constexpr size_t Frames = 300000;
    const Bytes frame = Frame(IdentPacket("nothing"));
    Bytes hundred;
    for (int i = 0; i < 100; ++i)
        hundred.insert(hundred.end(), frame.begin(), frame.end());
    SendIdentifyQuery(st().channel2);
    for (size_t i = 0; i < Frames / 100; ++i)
        rig.port2.Deliver(hundred);
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"> 14:03:27 C2: No Device Found!"});

    const Memo& pane = st().panel.InfoMemo;
    size_t capacityWhenFull = 0;
    for (size_t i = 0; i < Frames; ++i) {
        SendIdentifyQuery(st().channel2);
        rig.port2.Deliver(frame);
        ASSERT_LE(pane.lines.size(), InfoPaneMaxLines);
        if (capacityWhenFull == 0 && pane.dropped > 0) capacityWhenFull = pane.lines.capacity();
        rig.port2.written.clear();
    }
    EXPECT_EQ(pane.lines.capacity(), capacityWhenFull);
    EXPECT_EQ(pane.dropped + pane.lines.size() - 1, Frames + 1);
    EXPECT_EQ(pane.lines.front(), "... " + std::to_string(pane.dropped) + " earlier lines dropped ...");
    EXPECT_EQ(pane.lines.back(), "> 14:03:27 C2: No Device Found!");
    EXPECT_FALSE(st().channel2.Connected);
}

TEST(DeviceVersion, ComparisonOverTheDeviceVersion) {
    struct Case {
        const char* reply;
        const char* image;
        bool lower;
    };
    const Case cases[] = {
        {"TolvanQV-Zeza V3.10", "V3.20", true},
        {"TolvanQV-Zeza V3.20", "V3.10", false},
        {"TolvanQV-Zeza V3.10", "V3.10", false},
        {"TolvanQV-Zeza V3.1", "V3.10", false}, // compared over the device's length only
        {"TolvanQV-Zeza V3.10", "V3.1", false}, // the image's end is below every character
        {"TolvanQV-Zeza", "V3.10", true},       // no version: lower than any image version
        {"TolvanQV-Zeza", "", false},
        {"TolvanQV-Zeza V3.10", "", false},      // no image: nothing is lower
        {"TolvanQV-ZezaV2 V1.0", "V0.9", false}, // the first " V" counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(DeviceVersionLower(DeviceVersion(c.reply), c.image), c.lower);
    }
    EXPECT_EQ(DeviceVersion("A V" + std::string(40, '9')).size(), 31u);
    EXPECT_EQ(DeviceVersion("TolvanQV-Zeza V3.10 beta"), "V3.10 beta");
}

// The search against simulated programmers behind in-process ports.
class SimDiscovery : public ::testing::Test {
protected:
    explicit SimDiscovery(sim::SimOptions o1 = {}, sim::SimOptions o2 = {}) : sim1(o1), sim2(o2) {
        ports.ports = {"sim0", "sim1"};
        seams.scheduler = &scheduler;
        station.InitRunState();
    }
    void SearchAndAnswer() {
        station.panel.BitBtnFindCOM.Click();
        scheduler.Advance(100);
        port1.Pump();
        port2.Pump();
        scheduler.RunAll();
    }
    sim::SimProgrammer sim1, sim2;
    sim::SimSerialPort port1{sim1}, port2{sim2};
    FixedClock clock;
    SeededRandom random;
    RecordingUi ui;
    ScriptedFileDialogs files;
    ScriptedDialogs dialogs;
    ListedPorts ports;
    ManualScheduler scheduler;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};
    Station station{Edition::English, seams};
};

TEST_F(SimDiscovery, TwoProgrammersAreFoundAndConnected) {
    SearchAndAnswer();
    EXPECT_EQ(station.link.DevicesFound, 2);
    EXPECT_TRUE(station.channel1.Connected);
    EXPECT_TRUE(station.channel2.Connected);
    EXPECT_EQ(station.panel.InfoPanel.caption, "TolvanQV-Zeza V3.10");
    EXPECT_EQ(station.panel.InfoMemo.lines,
              (std::vector<std::string>{"> 14:03:27 Checking Device 1 In sim0............",
                                        "> 14:03:27 Checking Device 2 In sim1............",
                                        "> 14:03:27 C1: Find Device: TolvanQV-Zeza V3.10!",
                                        "> 14:03:27 C2: Find Device: TolvanQV-Zeza V3.10!"}));
    // A second search starts from nothing again.
    SearchAndAnswer();
    EXPECT_EQ(station.link.DevicesFound, 2);
}

class SimLoader : public SimDiscovery {
protected:
    static sim::SimOptions Loader() {
        sim::SimOptions o;
        o.loader = true;
        return o;
    }
    SimLoader() : SimDiscovery({}, Loader()) {}
};

TEST_F(SimLoader, ShortTextIsHandedToTheUpgrade) {
    FakeFirmware firmware;
    station.linkCtx.firmware = &firmware;
    SearchAndAnswer();
    EXPECT_TRUE(station.channel1.Connected);
    EXPECT_FALSE(station.channel2.Connected);
    EXPECT_EQ(firmware.started, std::vector<int>{2});
    EXPECT_EQ(station.link.DevicesFound, 1);
}

class SimOlder : public SimDiscovery {
protected:
    static sim::SimOptions Old() {
        sim::SimOptions o;
        o.version = "V2.00";
        return o;
    }
    SimOlder() : SimDiscovery(Old(), {}) {}
};

TEST_F(SimOlder, LowerVersionIsUpgradedNotConnected) {
    FakeFirmware firmware;
    firmware.version = "V3.10";
    station.linkCtx.firmware = &firmware;
    SearchAndAnswer();
    EXPECT_EQ(firmware.started, std::vector<int>{1});
    EXPECT_FALSE(station.channel1.Connected);
    EXPECT_TRUE(station.channel2.Connected);
    EXPECT_EQ(station.panel.InfoPanel.caption, "Searching Devices............");
}

class SimSpoilt : public SimDiscovery {
protected:
    static sim::SimOptions Spoilt() {
        sim::SimOptions o;
        o.faults.badCrcAt = 1; // the identification is the first request
        return o;
    }
    SimSpoilt() : SimDiscovery({}, Spoilt()) {}
};

TEST_F(SimSpoilt, DamagedIdentificationIsNoDevice) {
    SearchAndAnswer();
    EXPECT_TRUE(station.channel1.Connected);
    EXPECT_FALSE(station.channel2.Connected);
    EXPECT_EQ(station.link.DevicesFound, 1);
    ASSERT_FALSE(station.panel.InfoMemo.lines.empty());
    EXPECT_EQ(station.panel.InfoMemo.lines.back(), "> 14:03:27 C2: No Device Found!");
}

} // namespace
} // namespace tqv::test
