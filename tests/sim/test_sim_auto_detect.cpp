// Automatic chip detection in the simulated programmer: only with --insert-every, only
// after a configuration that asks for it and the download that follows, one burn per
// interval from the downloaded data, each reported up to its completion packet.
#include "sim/sim_cli.h"
#include "sim/sim_programmer.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <random>

namespace tqv::sim::test {
namespace {

// Give passes this as the configuration's auto detect code when the option is ticked, and 0 when
// it is not.
constexpr uint8_t AutoDetect = 15;
// Bits of the operation flags with opposite senses: the first adds a step, the second takes one
// away. Steps of 0 therefore still program and verify, without a blank check.
constexpr uint8_t StepBlank = 0x02, StepNoVerify = 0x08;

// The configuration the program sends with "Auto detect" ticked and the given steps.
Bytes AutoConfig(const Chip& c, uint8_t autoDetectCode, uint8_t steps) {
    // ConfigPayload has already closed the payload with its check values, so the two bytes patched
    // below make both stale. The settings block starts behind four leading bytes, hence the 4
    // added to each offset.
    Bytes pay = ConfigPayload(c);
    pay[4 + settings_offset::AutoDetectCode] = autoDetectCode;
    pay[4 + settings_offset::OperationFlags] = steps;
    // The order matters: the CRC over bytes 0 to 255 goes in first, because the sum covers bytes 0
    // to 257 and so includes the CRC.
    Put16(pay, 256, PacketCrc(pay.data(), 0, 255));
    uint16_t sum = 0;
    for (size_t i = 0; i < 258; ++i)
        sum = static_cast<uint16_t>(sum + pay[i]);
    Put16(pay, 258, sum);
    return Frame(Packet(CmdConfig, 0, QualifierWide, c, pay));
}

// Each packet carries its address in KiB as the argument and bare data as the payload, with no
// settings block in front. A 12 KiB chip gives the arguments 0, 4 and 8. The data must be a whole
// number of blocks, since each copy takes BlockBytes without checking for the end. The end request
// closes the traffic.
Bytes Download(const Chip& c, const Bytes& data) {
    Bytes traffic;
    for (uint16_t kib = 0; kib * 1024u < data.size(); kib = static_cast<uint16_t>(kib + 4)) {
        const Bytes block(data.begin() + kib * 1024, data.begin() + kib * 1024 + BlockBytes);
        traffic = Concat(traffic, Frame(Packet(CmdBlockDownload, kib, 0, c, block)));
    }
    return Concat(traffic, EndRequest(CmdDownloadEnd));
}

// The phases of the progress packets heard, and the result of the completion packets.
struct Reports {
    std::vector<uint8_t> phases, results;
};
// Byte 1 of a progress packet is its phase. Byte 2 is kept only for completion packets, so the
// length of results also counts the finished burns.
Reports ReportsOf(const Heard& h) {
    Reports r;
    for (const Bytes& p : h.infos) {
        r.phases.push_back(p[1]);
        if (p[1] == PhaseComplete) r.results.push_back(p[2]);
    }
    return r;
}

// A simulator with a chip-sized job. The fixed seed gives every run the same data, so a failure
// can be repeated.
struct AutoRun {
    Chip chip;
    Bytes data;
    SimProgrammer sim;
    explicit AutoRun(SimOptions o) : sim(std::move(o)) {
        data.resize(chip.chipSize);
        std::mt19937 rng(7);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
    }
    // Configures and downloads; every request answered with success.
    void Give(uint8_t autoDetectCode, uint8_t steps) {
        // Configuration and download go in as one stream. The end request gets no answer, so the
        // count expected is one for the configuration plus one per block.
        const Heard h = Talk(sim, Concat(AutoConfig(chip, autoDetectCode, steps), Download(chip, data)));
        ASSERT_EQ(h.answers.size(), 1u + data.size() / BlockBytes);
        for (const Bytes& a : h.answers)
            ASSERT_EQ(Status(a), StatusAck);
        ASSERT_EQ(sim.Refusals(), 0u);
    }
    // Moves the simulator's time on by ms and returns only what that stretch produced; successive
    // calls add up.
    Reports After(uint32_t ms) {
        sim.Elapse(ms);
        return ReportsOf(Listen(sim.TakeOutput()));
    }
};

TEST(SimAutoDetect, BurnsOneChipPerIntervalFromTheDownloadedData) {
    AutoRun run({.insertEveryMs = 100});
    run.Give(AutoDetect, 0);
    // 99 ms bring nothing and one more completes the interval, which pins the burn to exactly 100
    // ms after the download.
    EXPECT_TRUE(run.After(99).phases.empty());
    const Reports first = run.After(1);
    EXPECT_EQ(first.phases, (std::vector<uint8_t>{0x10, 0x40, 0x40, 0x70, 0xF0}));
    EXPECT_EQ(first.results, std::vector<uint8_t>{StatusAck});
    Bytes back(run.data.size());
    run.sim.Chip().Read(0, back.data(), back.size());
    EXPECT_EQ(back, run.data) << "the chip holds the job";

    // A host away for a long time finds one more chip, not a backlog.
    EXPECT_EQ(run.After(1000).results, std::vector<uint8_t>{StatusAck});
    // The next chip is again a full interval away, so the burns fall at 100, 1100 and 1200 ms,
    // three in all.
    EXPECT_EQ(run.After(100).results, std::vector<uint8_t>{StatusAck});
    EXPECT_EQ(run.sim.AutoBurns(), 3u);
}

TEST(SimAutoDetect, StepsAndFaultsDecideEachCompletion) {
    struct Case {
        const char* what;
        uint8_t steps;
        Faults faults;
        std::vector<uint8_t> phases;
        uint8_t result;
    };
    // Read across the rows: 0x20 appears only with the blank check, 0x70 goes with the no-verify
    // bit, and a failing step cuts the sequence short. The closing 0xF0 comes even then, carrying
    // the error code as its result.
    const Case cases[] = {
        {"blank check, program, verify", StepBlank, {}, {0x10, 0x20, 0x40, 0x40, 0x70, 0xF0}, StatusAck},
        {"not blank", StepBlank, {.notBlank = true}, {0x10, 0x20, 0xF0}, StatusNotBlank},
        {"verify fails",
         0,
         {.errorOp = Operation::Verify, .errorCode = 0x31},
         {0x10, 0x40, 0x40, 0x70, 0xF0},
         0x31},
        {"program fails", 0, {.errorOp = Operation::Program, .errorCode = 0x60}, {0x10, 0x40, 0xF0}, 0x60},
        {"no verify", StepNoVerify, {}, {0x10, 0x40, 0x40, 0xF0}, StatusAck},
    };
    for (const Case& c : cases) {
        AutoRun run({.insertEveryMs = 50, .faults = c.faults});
        run.Give(AutoDetect, c.steps);
        const Reports r = run.After(50);
        EXPECT_EQ(r.phases, c.phases) << c.what;
        EXPECT_EQ(r.results, std::vector<uint8_t>{c.result}) << c.what;
    }
}

TEST(SimAutoDetect, NeverWithoutTheOptionTheConfigurationOrWhileTheLinkIsDown) {
    {
        AutoRun run({}); // the default simulator
        // The configuration asks for auto detect here, so the missing interval alone keeps the
        // chips away.
        run.Give(AutoDetect, 0);
        EXPECT_TRUE(run.After(60000).phases.empty());
        EXPECT_FALSE(run.sim.MsUntilInsertion());
    }
    {
        AutoRun run({.insertEveryMs = 50});
        run.Give(0, 0); // "Auto detect" not ticked
        EXPECT_TRUE(run.After(1000).phases.empty());
    }
    {
        AutoRun run({.insertEveryMs = 50});
        // Talk is used instead of Give so that the download can be held back.
        Talk(run.sim, AutoConfig(run.chip, AutoDetect, 0));
        EXPECT_TRUE(run.After(1000).phases.empty()) << "configured, the download not ended";
        Talk(run.sim, Download(run.chip, run.data));
        // The 1000 ms spent before the download do not count: the interval starts in full when the
        // download ends.
        EXPECT_EQ(run.sim.MsUntilInsertion(), 50u);
        run.sim.LinkReset();
        EXPECT_TRUE(run.After(1000).phases.empty()) << "the host closed the port";
    }
}

TEST(SimAutoDetect, CommandLineOption) {
    const char* argv[] = {"tolvanqv-sim", "--insert-every", "2:250"};
    CliOptions o;
    EXPECT_EQ(ParseCommandLine(3, argv, o), "");
    EXPECT_EQ(o.device[0].insertEveryMs, 0u);
    // The prefix 2: reaches index 1 only; the first programmer keeps 0, which leaves insertion
    // off.
    EXPECT_EQ(o.device[1].insertEveryMs, 250u);
    // Both 5 and 3600001 are refused, so the interval is bounded at either end.
    for (const char* bad : {"5", "abc", "", "-1", "3600001"}) {
        const char* args[] = {"tolvanqv-sim", "--insert-every", bad};
        CliOptions b;
        EXPECT_NE(ParseCommandLine(3, args, b), "") << bad;
    }
}

} // namespace
} // namespace tqv::sim::test
