// A streamed programming is done when the programmer has every byte of it, not when the
// host has queued the last chunk: the ports here carry the bytes at a line's pace, one
// channel slower than the other, so a stream's end that runs ahead of the line shows.
#include "app/supervision.h"
#include "core/outcome.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tqv::test {
namespace {

// 2,000,000 baud with 11 bits a byte moves 1818 bytes in a 10 ms tick; channel 2's line
// here takes half of that.
constexpr size_t LineStep = 1818;

// What each programmer had received when its channel's operation was said to be over.
struct AtTheEnd : OutcomeListener {
    OpsRig* rig = nullptr;
    struct Seen {
        bool ended = false;
        bool ok = false;
        Operation op = Operation::None;
        uint32_t chunks = 0;
        uint64_t unsent = 0;
        uint32_t requests = 0;
    };
    std::array<Seen, 2> seen{};
    void OperationEnded(const OperationOutcome& o) override {
        Seen& s = seen.at(static_cast<size_t>(o.channel - 1));
        s = {true,
             o.ok,
             o.operation,
             rig->Sim(o.channel).ChunksTaken(),
             rig->Tap(o.channel).BytesToWrite(),
             rig->Sim(o.channel).Requests()};
    }
};

struct LinedRig {
    OpsRig rig;
    AtTheEnd end;
    LinedRig(const char* chip, uint32_t imageBytes) {
        rig.Connect();
        rig.Choose(chip);
        rig.LoadPattern(imageBytes);
        end.rig = &rig;
        rig.station.linkCtx.outcomes.push_back(&end);
    }
    void Lines() {
        rig.port1.SetLine(LineStep);
        rig.port2.SetLine(LineStep / 2);
    }
    void Run(Button Panel::*button) {
        end.seen = {};
        (rig.station.panel.*button).Click();
        rig.RunUntilIdle(200000);
        // The end request of an automatic run is written after its success: let it land.
        for (int i = 0; i < 10; ++i)
            rig.Tick();
    }
};

TEST(StreamEnd, ProgramSucceedsOnlyOnceTheLastChunkHasReachedTheProgrammer) {
    // 4 MiB, so the chunks queue up well ahead of either line.
    LinedRig r("W25x32xx", 0);
    r.Lines();
    const uint32_t before[2] = {r.rig.sim1.ChunksTaken(), r.rig.sim2.ChunksTaken()};
    r.Run(&Panel::SpdBtnProg);
    for (int ch = 1; ch <= 2; ++ch) {
        const AtTheEnd::Seen& s = r.end.seen.at(static_cast<size_t>(ch - 1));
        SCOPED_TRACE("channel " + std::to_string(ch));
        ASSERT_TRUE(s.ended);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.op, Operation::Program);
        EXPECT_EQ(s.chunks - before[ch - 1], 128u) << "success told with chunks still on the line";
        EXPECT_EQ(s.unsent, 0u);
        EXPECT_TRUE(r.rig.ChipHoldsImage(ch, 0, r.rig.station.chip.ChipSize));
    }
    EXPECT_TRUE(r.rig.HasLine("C1: Operation Success!"));
    EXPECT_TRUE(r.rig.HasLine("C2: Operation Success!"));
    EXPECT_TRUE(r.rig.ui.boxes.empty());
}

TEST(StreamEnd, AutoVerifiesOnlyAfterTheStreamHasArrived) {
    LinedRig r("W25x32xx", 0);
    r.Lines();
    r.rig.station.panel.EnEraseChk.checked = true;
    const size_t writes = r.rig.tap2.writes.size();
    r.Run(&Panel::SpdBtnAutoP);
    for (int ch = 1; ch <= 2; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        EXPECT_TRUE(r.end.seen.at(static_cast<size_t>(ch - 1)).ok);
        EXPECT_TRUE(r.rig.ChipHoldsImage(ch, 0, r.rig.station.chip.ChipSize));
        EXPECT_EQ(r.rig.Sim(ch).Refusals(), 0u);
        EXPECT_EQ(r.rig.Tap(ch).BytesToWrite(), 0u) << "the end request never left";
    }
    // The end request is the last thing the slow channel wrote, and it arrived.
    const auto sent = r.rig.tap2.Requests(writes);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().code, CmdBurnEnd);
}

TEST(StreamEnd, AStreamWhoseLineStopsTimesOutInsteadOfWaitingForever) {
    LinedRig r("W25x80xx", 0);
    r.Lines();
    r.rig.station.panel.SpdBtnProg.Click();
    // Let the stream start, then stop channel 2's line for good.
    for (int i = 0; i < 40; ++i)
        r.rig.Tick();
    ASSERT_TRUE(r.rig.Channel(2).Streaming);
    r.rig.port2.StopLine();
    r.rig.RunUntilIdle(200000);
    EXPECT_TRUE(r.end.seen[0].ok);
    ASSERT_TRUE(r.end.seen[1].ended);
    EXPECT_FALSE(r.end.seen[1].ok);
    EXPECT_TRUE(r.rig.HasLine("Chip 2 : Operation Time Out"));
    EXPECT_TRUE(r.rig.HasLine("C2: Operation Failed!"));
    EXPECT_FALSE(r.rig.Channel(2).Streaming);
}

// The automatic run on a large flash without an erase announces whole 64 KiB blocks; the
// stream must bring all of them, whatever the image's size.
TEST(StreamEnd, AutoWithoutEraseOnALargeFlashWorksForAnyDataSize) {
    struct Case {
        const char* name;
        uint32_t bytes; // 0: the whole chip
    };
    const Case cases[] = {
        {"one byte", 1},       {"32 KiB", 32 * 1024},      {"200 KiB", 200 * 1024},
        {"64 KiB", 64 * 1024}, {"3 x 64 KiB", 192 * 1024}, {"whole chip", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinedRig r("W25x80xx", c.bytes);
        const uint32_t imageBytes = c.bytes ? c.bytes : r.rig.station.chip.ChipSize;
        r.rig.station.panel.EnEraseChk.checked = false;
        // The short start carries no settings: the programmer has them from the download.
        r.Run(&Panel::SpdBtnDownLoad);
        ASSERT_TRUE(r.end.seen[0].ok && r.end.seen[1].ok);
        r.Lines();
        r.Run(&Panel::SpdBtnAutoP);
        for (int ch = 1; ch <= 2; ++ch) {
            SCOPED_TRACE("channel " + std::to_string(ch));
            const AtTheEnd::Seen& s = r.end.seen.at(static_cast<size_t>(ch - 1));
            ASSERT_TRUE(s.ended);
            EXPECT_TRUE(s.ok);
            EXPECT_EQ(s.op, Operation::Auto);
            EXPECT_EQ(r.rig.Sim(ch).Refusals(), 0u);
            EXPECT_TRUE(r.rig.ChipHoldsImage(ch, 0, imageBytes));
            const uint32_t kib = r.rig.station.chip.SizeKiB;
            EXPECT_EQ(s.chunks, (kib + 63) / 64 * 2) << "SizeKiB " << kib;
        }
        EXPECT_FALSE(r.rig.HasLine("Time Out"));
    }
}

// The pump feeds no more than the line carries: fed a chunk on every tick, a line a
// little slower than the pump would leave the host holding more and more of the image.
TEST(StreamPump, TheHostHoldsAFewChunksAtMostAndTheLineNeverWaits) {
    LinedRig r("W25x32xx", 0); // 128 chunks; channel 1's line is a little slower than the pump
    r.Lines();
    r.rig.station.panel.SpdBtnProg.Click();
    std::array<uint64_t, 2> most{};
    std::array<int, 2> began{-1, -1}, ended{-1, -1};
    for (int t = 0; t < 200000 && r.rig.Running(); ++t) {
        r.rig.Tick();
        for (int ch = 1; ch <= 2; ++ch) {
            const size_t i = static_cast<size_t>(ch - 1);
            most[i] = std::max(most[i], r.rig.Tap(ch).BytesHeldInHost());
            const bool streaming = r.rig.Channel(ch).Streaming;
            if (streaming && began[i] < 0) began[i] = t;
            if (!streaming && began[i] >= 0 && ended[i] < 0) ended[i] = t;
        }
    }
    const uint64_t image = r.rig.station.chip.ChipSize;
    for (int ch = 1; ch <= 2; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const size_t i = static_cast<size_t>(ch - 1);
        EXPECT_LE(most[i], 3 * StreamChunkSize) << "the host piles up what the line has not taken";
        EXPECT_TRUE(r.end.seen[i].ok);
        EXPECT_TRUE(r.rig.ChipHoldsImage(ch, 0, r.rig.station.chip.ChipSize));
        // Held back or not, the line carries without a pause: the stream takes the ticks
        // the line needs for the image, and a pump tick or two more.
        ASSERT_GE(ended[i], 0);
        const int lineTicks = static_cast<int>((image + (LineStep >> i) - 1) / (LineStep >> i));
        EXPECT_LE(ended[i] - began[i], lineTicks + 2 * 17);
    }
}

// The programs send a stream's first chunk as the programmer's acknowledgement arrives
// (after each serial event), not at the pump's next tick, which may be 170 ms away: the
// line waits for nothing, and the ticks pace the rest.
TEST(StreamPump, TheFirstChunkGoesWithTheAcknowledgementAndTheTicksPaceTheRest) {
    LinedRig r("W25x80xx", 0); // 1 MiB, 32 chunks
    r.Lines();
    r.rig.station.panel.SpdBtnProg.Click();
    std::array<int, 2> began{-1, -1}, ended{-1, -1};
    for (int t = 0; t < 200000 && r.rig.Running(); ++t) {
        r.rig.Tick();
        for (int ch = 1; ch <= 2; ++ch) {
            const size_t i = static_cast<size_t>(ch - 1);
            const ProgrammerChannel& c = r.rig.Channel(ch);
            if (c.Streaming && began[i] < 0) {
                began[i] = t;
                ASSERT_EQ(r.rig.Tap(ch).RawChunks(), 0u) << "a chunk before the acknowledgement";
            }
            if (!c.Streaming && began[i] >= 0 && ended[i] < 0) ended[i] = t;
        }
        const size_t before[2] = {r.rig.tap1.RawChunks(), r.rig.tap2.RawChunks()};
        const bool fresh1 = r.rig.Channel(1).Streaming && r.rig.Channel(1).ProgressCount == 0;
        const bool fresh2 = r.rig.Channel(2).Streaming && r.rig.Channel(2).ProgressCount == 0;
        const bool fed = FeedStartedStreams(r.rig.station);
        ASSERT_EQ(fed, fresh1 || fresh2) << "tick " << t;
        // Only a stream that has had nothing yet is fed, and only its first chunk.
        EXPECT_EQ(r.rig.tap1.RawChunks(), before[0] + (fresh1 ? 1 : 0));
        EXPECT_EQ(r.rig.tap2.RawChunks(), before[1] + (fresh2 ? 1 : 0));
        ASSERT_FALSE(FeedStartedStreams(r.rig.station)) << "fed twice";
        for (int ch = 1; ch <= 2; ++ch) {
            if (!(ch == 1 ? fresh1 : fresh2)) continue;
            const auto& writes = r.rig.Tap(ch).writes;
            ASSERT_EQ(writes.back().bytes.size(), StreamChunkSize);
            EXPECT_EQ(0, std::memcmp(writes.back().bytes.data(), r.rig.station.buffer.data(), StreamChunkSize));
            EXPECT_EQ(r.rig.Channel(ch).ProgressCount, 32u);
            EXPECT_EQ(r.rig.GaugeOf(ch).progress, 32);
        }
    }
    const uint64_t image = r.rig.station.chip.ChipSize;
    for (int ch = 1; ch <= 2; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const size_t i = static_cast<size_t>(ch - 1);
        EXPECT_TRUE(r.end.seen[i].ok);
        EXPECT_EQ(r.rig.Tap(ch).RawChunks(), 32u);
        EXPECT_TRUE(r.rig.ChipHoldsImage(ch, 0, image));
        // From the acknowledgement, the ticks the line needs for the image and the tick
        // that sees it drained: no pump tick waited for.
        ASSERT_GE(ended[i], 0);
        const int lineTicks = static_cast<int>((image + (LineStep >> i) - 1) / (LineStep >> i));
        EXPECT_LE(ended[i] - began[i], lineTicks + 3);
    }
}

TEST(StreamPump, AChunkWaitsWhileTheLineIsStoppedAndGoesOutOnceItCarriesAgain) {
    LinedRig r("W25x32xx", 0);
    r.Lines();
    r.rig.station.panel.SpdBtnProg.Click();
    for (int t = 0; t < 20000 && r.rig.tap2.RawChunks() < 4; ++t)
        r.rig.Tick();
    ASSERT_TRUE(r.rig.Channel(2).Streaming);
    r.rig.port2.StopLine();
    // Four pump ticks: the host takes what it has room for, then holds back.
    for (int t = 0; t < 4 * 17; ++t)
        r.rig.Tick();
    const size_t chunks = r.rig.tap2.RawChunks();
    const int gauge = r.rig.GaugeOf(2).progress;
    const size_t lines = r.rig.Lines().size();
    // Six more, inside the programmer's patience with a silent stream (3 s) and the
    // host's own allowance: nothing goes out, nothing shows.
    for (int t = 0; t < 6 * 17; ++t)
        r.rig.Tick();
    EXPECT_EQ(r.rig.tap2.RawChunks(), chunks) << "chunks written onto a line that takes nothing";
    EXPECT_LE(r.rig.tap2.BytesHeldInHost(), 3 * StreamChunkSize);
    EXPECT_EQ(r.rig.GaugeOf(2).progress, gauge);
    EXPECT_EQ(r.rig.Lines().size(), lines);
    EXPECT_TRUE(r.rig.Channel(2).Streaming);

    r.rig.port2.ResumeLine();
    r.rig.RunUntilIdle(200000);
    EXPECT_TRUE(r.end.seen[1].ok);
    EXPECT_EQ(r.rig.tap2.RawChunks(), 128u);
    EXPECT_TRUE(r.rig.ChipHoldsImage(2, 0, r.rig.station.chip.ChipSize));
    EXPECT_FALSE(r.rig.HasLine("Time Out"));
}

} // namespace
} // namespace tqv::test
