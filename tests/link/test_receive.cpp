// The receive path: chunks in, frames out to identification or the dispatcher, and the
// raw bytes of a streamed read into the image.

#include "link_fixture.h"

#include "app/supervision.h"
#include "link/receive.h"
#include "link/reporting.h"
#include "link/requests.h"

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

struct RecordingDispatcher : ResponseDispatcher {
    std::vector<std::pair<int, Bytes>> frames;
    std::function<void(ProgrammerChannel&)> during;
    void DispatchResponse(ProgrammerChannel& ch, const uint8_t* frame, size_t length) override {
        frames.push_back({ch.Number, Bytes(frame, frame + length)});
        if (during) during(ch);
    }
};

class Receive : public ::testing::Test {
protected:
    void SetUp() override {
        st().linkCtx.responses = &dispatcher;
        st().channel1.Connected = true;
        st().channel2.Connected = true;
    }
    Station& st() { return rig.st(); }
    void Deliver(int channel, const Bytes& b) { (channel == 1 ? rig.port1 : rig.port2).Deliver(b); }
    Bytes Rx(int channel) {
        ProgrammerChannel& ch = st().Channel(channel);
        return Bytes(ch.RxBuffer.begin(), ch.RxBuffer.begin() + ch.RxCount);
    }
    LinkRig rig;
    RecordingDispatcher dispatcher;
    const Bytes a = Frame(Response(0x11, {6}));
    const Bytes b = Frame(Response(0x22, {0xC0, 0xDB, 7}));
};

TEST_F(Receive, FrameSplitOverThreeChunksIsHandledWhenItCloses) {
    const Bytes f = Frame(Response(0x33, Bytes(40, 0x5A)));
    Deliver(1, Bytes(f.begin(), f.begin() + 10));
    Deliver(1, Bytes(f.begin() + 10, f.begin() + 30));
    EXPECT_TRUE(dispatcher.frames.empty());
    EXPECT_EQ(st().channel1.RxCount, 30);
    Deliver(1, Bytes(f.begin() + 30, f.end()));
    ASSERT_EQ(dispatcher.frames.size(), 1u);
    // The frame as cut: both delimiters, none of the trailer.
    EXPECT_EQ(dispatcher.frames[0].second, Bytes(f.begin(), f.end() - 5));
    EXPECT_EQ(Rx(1), Bytes(5, 0xFF)); // the trailer stays until the next frame starts
}

TEST_F(Receive, TwoFramesAndNoiseInOneChunkArriveInOrder) {
    Deliver(2, Concat({{0x01, 0x02, 0xFF}, a, {0x7E, 0x7E}, b, {0xFF, 0xFF}}));
    ASSERT_EQ(dispatcher.frames.size(), 2u);
    EXPECT_EQ(dispatcher.frames[0], std::make_pair(2, Bytes(a.begin(), a.end() - 5)));
    EXPECT_EQ(dispatcher.frames[1], std::make_pair(2, Bytes(b.begin(), b.end() - 5)));
    EXPECT_EQ(Rx(2), Bytes(7, 0xFF)); // b's trailer and the two bytes after it
}

TEST_F(Receive, HalfFrameStaysWithTheBytesBeforeIt) {
    const Bytes half(b.begin(), b.begin() + 6);
    Deliver(1, Concat({Bytes(a.begin(), a.end() - 5), {0x01, 0x02}, half}));
    ASSERT_EQ(dispatcher.frames.size(), 1u);
    EXPECT_EQ(Rx(1), Concat({{0x01, 0x02}, half}));
    Deliver(1, Bytes(b.begin() + 6, b.end()));
    ASSERT_EQ(dispatcher.frames.size(), 2u);
    EXPECT_EQ(dispatcher.frames[1].second, Bytes(b.begin(), b.end() - 5));
}

TEST_F(Receive, DoubleDelimiterEndsOneFrameAndStartsTheNext) {
    const Bytes pa(a.begin(), a.end() - 5), pb(b.begin(), b.end() - 5);
    Deliver(1, Concat({{0xC0}, pa, pb})); // C0 C0 at the start, then ...C0 C0... between
    ASSERT_EQ(dispatcher.frames.size(), 2u);
    EXPECT_EQ(dispatcher.frames[0].second, pa);
    EXPECT_EQ(dispatcher.frames[1].second, pb);
}

TEST_F(Receive, DelimitersOnChunkBoundaries) {
    const Bytes pa(a.begin(), a.end() - 5);
    Deliver(1, {0x01, 0xC0}); // a start delimiter that ends the chunk
    Deliver(1, {0xC0});       // ... and an empty frame: this one starts the frame
    Deliver(1, Bytes(pa.begin() + 1, pa.end() - 1));
    EXPECT_TRUE(dispatcher.frames.empty());
    Deliver(1, {0xC0});
    ASSERT_EQ(dispatcher.frames.size(), 1u);
    EXPECT_EQ(dispatcher.frames[0].second, pa);
    EXPECT_EQ(st().channel1.RxCount, 0);
}

TEST_F(Receive, EveryChunkReloadsTheTimeOutEvenWhenIdle) {
    st().channel2.TimeoutTicks = 3;
    Deliver(2, {0x55});
    EXPECT_EQ(st().channel2.TimeoutTicks, 500);
    st().link.RawReadActive = true; // channel 2 has no raw mode
    st().channel2.TimeoutTicks = 3;
    Deliver(2, {0x55});
    EXPECT_EQ(st().channel2.TimeoutTicks, 500);
}

TEST_F(Receive, IdentificationThenDispatchWithinOneChunk) {
    st().channel1.Connected = false;
    SendIdentifyQuery(st().channel1);
    Deliver(1, Concat({Frame(IdentPacket("TolvanQV-Zeza V2.10")), a}));
    EXPECT_TRUE(st().channel1.Connected);
    ASSERT_EQ(dispatcher.frames.size(), 1u);
    EXPECT_EQ(dispatcher.frames[0].second, Bytes(a.begin(), a.end() - 5));
}

TEST_F(Receive, WithoutResponseHandlingAConnectedChannelDropsItsFrames) {
    st().linkCtx.responses = nullptr;
    Deliver(1, Concat({a, b}));
    EXPECT_EQ(Rx(1), Bytes(5, 0xFF));
    EXPECT_TRUE(rig.lines().empty());
}

TEST_F(Receive, UnframedFloodKeepsTheNewestBytesAndStillFindsTheNextFrame) {
    Bytes flood(20000);
    for (size_t i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<uint8_t>(i % 191); // no 0xC0
    for (size_t at = 0; at < flood.size(); at += 2048)
        Deliver(1, Bytes(flood.begin() + at, flood.begin() + std::min(flood.size(), at + 2048)));
    EXPECT_EQ(Rx(1), Bytes(flood.end() - RxBufferSize, flood.end()));
    Deliver(1, a);
    ASSERT_EQ(dispatcher.frames.size(), 1u);
    EXPECT_EQ(dispatcher.frames[0].second, Bytes(a.begin(), a.end() - 5));

    // One chunk larger than the whole buffer keeps its own newest bytes.
    ReceiveData(st().linkCtx, st().channel1, flood.data(), flood.size());
    EXPECT_EQ(Rx(1), Bytes(flood.end() - RxBufferSize, flood.end()));
}

TEST_F(Receive, FrameLongerThanFrameBufferIsDroppedAndTheNextOneKept) {
    Bytes longFrame = {0xC0};
    longFrame.insert(longFrame.end(), FrameBufferSize + 100, 0x42);
    longFrame.push_back(0xC0);
    Bytes all = Concat({longFrame, a});
    for (size_t at = 0; at < all.size(); at += 2048)
        Deliver(1, Bytes(all.begin() + at, all.begin() + std::min(all.size(), at + 2048)));
    ASSERT_EQ(dispatcher.frames.size(), 1u);
    EXPECT_EQ(dispatcher.frames[0].second, Bytes(a.begin(), a.end() - 5));
    EXPECT_EQ(Rx(1), Bytes(5, 0xFF));

    // A frame of exactly FrameBuffer's size still fits.
    Bytes fits = {0xC0};
    fits.insert(fits.end(), FrameBufferSize - 2, 0x42);
    fits.push_back(0xC0);
    for (size_t at = 0; at < fits.size(); at += 2048)
        Deliver(1, Bytes(fits.begin() + at, fits.begin() + std::min(fits.size(), at + 2048)));
    ASSERT_EQ(dispatcher.frames.size(), 2u);
    EXPECT_EQ(dispatcher.frames[1].second, fits);
}

TEST_F(Receive, ChunkArrivingInsideAHandlerFollowsInOrder) {
    int nested = 0;
    dispatcher.during = [&](ProgrammerChannel&) {
        if (nested++ == 0) Deliver(1, b); // a modal box's event loop delivering the next chunk
    };
    Deliver(1, Concat({a, a}));
    ASSERT_EQ(dispatcher.frames.size(), 3u);
    EXPECT_EQ(dispatcher.frames[0].second, Bytes(a.begin(), a.end() - 5));
    EXPECT_EQ(dispatcher.frames[1].second, Bytes(a.begin(), a.end() - 5));
    EXPECT_EQ(dispatcher.frames[2].second, Bytes(b.begin(), b.end() - 5));
}

class RawRead : public Receive {
protected:
    void SetUp() override {
        Receive::SetUp();
        st().chip.SizeKiB = 8;
        st().link.RawReadActive = true;
        st().link.RawReadCount = 0;
        st().load.ReadSize = 8192;
        st().panel.GaugeBar1.maximum = 8;
        TakeJobSetup(st().linkCtx, st().channel1); // the read's own sizes
    }
};

TEST_F(RawRead, ChunksGoToTheImageUntilTheSizeIsReached) {
    Bytes data(8192);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 1);
    Deliver(1, Bytes(data.begin(), data.begin() + 3000));
    EXPECT_EQ(st().channel1.TimeoutTicks, 100);
    EXPECT_EQ(st().panel.EditRD.text, "0x00000BB8");
    EXPECT_EQ(st().panel.GaugeBar1.progress, 2);
    EXPECT_TRUE(st().link.RawReadActive);
    EXPECT_TRUE(dispatcher.frames.empty());

    Deliver(1, Bytes(data.begin() + 3000, data.end()));
    EXPECT_FALSE(st().link.RawReadActive);
    EXPECT_EQ(st().channel1.TimeoutTicks, 0);
    EXPECT_TRUE(st().load.DataLoaded);
    EXPECT_EQ(st().panel.GaugeBar1.progress, 8);
    EXPECT_EQ(st().panel.EditRD.text, "0x00002000");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), st().buffer.data()));
    ASSERT_FALSE(rig.lines().empty());
    EXPECT_NE(std::find(rig.lines().begin(), rig.lines().end(), "> 14:03:27 目标芯片数据已读出。"),
              rig.lines().end());
    // The read report follows.
    EXPECT_NE(std::find_if(rig.lines().begin(), rig.lines().end(),
                           [](const std::string& l) {
                               return l.find("Read Chip ACC32 CheckSum") != std::string::npos;
                           }),
              rig.lines().end());

    // Raw mode is over: the next bytes are frames again.
    Deliver(1, a);
    EXPECT_EQ(dispatcher.frames.size(), 1u);
    EXPECT_EQ(st().channel1.TimeoutTicks, 500);
}

TEST_F(RawRead, BytesBeyondTheImageAreDropped) {
    st().chip.SizeKiB = 0x20000 + 8; // more than the image holds
    st().link.RawReadCount = DataBufferSize - 10;
    Bytes data(100, 0x3C);
    Deliver(1, data);
    EXPECT_EQ(st().link.RawReadCount, DataBufferSize + 90);
    EXPECT_EQ(st().buffer[DataBufferSize - 1], 0x3C);
    EXPECT_EQ(st().buffer[DataBufferSize - 11], 0xFF);
}

TEST_F(Receive, HangupClosesThePortAndDeletesTheFirstListEntry) {
    Combo& list = st().panel.ComboBoxCOM;
    list.items = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    rig.port2.Open("/dev/ttyUSB1");
    st().panel.GaugeBar2.enabled = true;
    rig.port2.listener->OnRequestHangup();
    EXPECT_FALSE(rig.port2.open);
    EXPECT_FALSE(st().channel2.Connected);
    EXPECT_TRUE(st().channel1.Connected);
    EXPECT_FALSE(st().panel.GaugeBar2.enabled);
    EXPECT_EQ(list.items, std::vector<std::string>{"/dev/ttyUSB1"}); // the first entry, whichever channel
    const std::string before = list.text;
    rig.port1.listener->OnRequestHangup();
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(list.text, "Please select COM......");
    EXPECT_NE(before, list.text);
}

TEST_F(Receive, AHangUpEndsTheRunningOperationAtOnceAsADisconnect) {
    struct Recorder : OutcomeListener {
        std::vector<OperationOutcome> ended;
        void OperationEnded(const OperationOutcome& o) override { ended.push_back(o); }
    } outcomes;
    st().linkCtx.outcomes.push_back(&outcomes);
    for (ProgrammerChannel* ch : {&st().channel1, &st().channel2}) {
        ch->Connected = true;
        ch->Identification = "TolvanQV-Zeza V3.10";
    }
    st().channel1.PortName = "/dev/ttyUSB0";
    st().channel2.PortName = "/dev/ttyUSB1";
    st().panel.InfoPanel.caption = "TolvanQV-Zeza V3.10";
    st().link.DevicesFound = 2;
    ProgrammerChannel& ch = st().channel1;
    StartJob(st().linkCtx, ch, Operation::Program);
    BeginOperation(st().linkCtx, ch, 500, 128);
    ch.StateCode = StProgramBlock;
    st().panel.GaugeBar1.progress = 12;
    rig.port1.Open("/dev/ttyUSB0");
    rig.port1.listener->OnRequestHangup();

    // No tick has passed: the operation is over all the same.
    EXPECT_FALSE(ch.Busy);
    EXPECT_EQ(ch.StateCode, StIdle);
    ASSERT_EQ(outcomes.ended.size(), 1u);
    EXPECT_FALSE(outcomes.ended[0].ok);
    EXPECT_EQ(outcomes.ended[0].cause, Cause::Disconnect);
    EXPECT_EQ(outcomes.ended[0].text, "Programmer 1 on /dev/ttyUSB0: disconnected!");
    const auto lines = rig.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "> 14:03:27 C1: Programmer 1 on /dev/ttyUSB0: disconnected!");
    EXPECT_EQ(lines.back(), "> 14:03:27 C1: Operation Failed!");
    EXPECT_EQ(st().panel.GaugeBar1.color, GaugeColor::Red);
    EXPECT_EQ(st().panel.GaugeBar1.progress, 12); // where it stood, not a full bar
    EXPECT_EQ(st().panel.InfoPanel.caption, "Device = ??????");
    EXPECT_TRUE(ch.Identification.empty());
    EXPECT_EQ(st().link.DevicesFound, 1); // the programmers at work
    // Many ticks later nothing more is said of it.
    for (int i = 0; i < 600; ++i)
        Timer1Timer(st());
    EXPECT_EQ(rig.lines().size(), lines.size());

    // An idle programmer that goes says so, once; its caption was never shown.
    rig.port2.Open("/dev/ttyUSB1");
    rig.port2.listener->OnRequestHangup();
    EXPECT_EQ(rig.lines().back(), "> 14:03:27 C2: Programmer 2 on /dev/ttyUSB1: disconnected!");
    EXPECT_EQ(rig.lines().size(), lines.size() + 1);
    EXPECT_EQ(outcomes.ended.size(), 1u);
    rig.port2.listener->OnRequestHangup(); // already gone: nothing to say
    EXPECT_EQ(rig.lines().size(), lines.size() + 1);
    EXPECT_EQ(st().link.DevicesFound, 0);
}

TEST_F(Receive, LineErrorOnlyStopsTheSupervision) {
    ProgrammerChannel& ch = st().channel1;
    ch.Busy = true;
    ch.StateCode = StProgramBlock;
    ch.TimeoutTicks = 77;
    rig.port1.listener->OnReceiveError();
    EXPECT_FALSE(ch.Busy);
    EXPECT_EQ(ch.StateCode, 21);
    EXPECT_EQ(ch.TimeoutTicks, 77);
    EXPECT_TRUE(ch.Connected);
}

} // namespace
} // namespace tqv::test
