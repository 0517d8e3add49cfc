// The firmware upgrade: the blocks on the wire byte for byte against a recording port,
// and whole upgrades of simulated programmers in-process, faults included.

#include "link/firmware_upgrade.h"
#include "link/reporting.h"
#include "link_fixture.h"
#include "sim/firmware_maker.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

// Every frame in what the host wrote, decoded.
std::vector<Bytes> Requests(Bytes stream) {
    // A frame with a result other than DecodeOk or DecodeIncomplete is left out of the list, so a
    // damaged request shows up in the tests as a missing entry.
    std::vector<Bytes> out;
    Bytes packet(8192);
    size_t len = stream.size();
    for (;;) {
        size_t decoded = 0;
        // DecodeFrame has to take what it has decoded off the stream and lower len. Nothing else
        // in the loop moves forward, and DecodeIncomplete, also the expected answer for an empty
        // stream, is the only way out.
        const uint8_t r = DecodeFrame(stream.data(), len, packet.data(), packet.size(), decoded);
        if (r == DecodeIncomplete) break;
        if (r == DecodeOk) out.emplace_back(packet.begin(), packet.begin() + static_cast<long>(decoded));
    }
    return out;
}

Bytes Ack(uint8_t status = StatusAck) {
    return Frame(Response(CmdFirmwareBlock, {status}));
}

// Firmware whose every byte tells where it came from, fourth bytes included.
Bytes Patterned(size_t length) {
    Bytes f(length);
    // i * 13 alone repeats every 256 bytes and would make the 2048-byte blocks identical. The term
    // with i >> 11, the block number, sets them apart: byte 0 is 7 and byte 2048 is 108.
    for (size_t i = 0; i < length; ++i)
        f[i] = static_cast<uint8_t>(i * 13 + (i >> 11) * 101 + 7);
    return f;
}

// Both ports are open from the start, because these tests call StartFirmwareUpgrade directly and
// no search for programmers runs first.
struct UpgradeRig : LinkRig {
    UpgradeRig() {
        port1.Open("p1");
        port2.Open("p2");
    }
    // The addresses run from 0x2000 in steps of 0x400 for each 2048-byte block, so the default end
    // of 0x6000 makes (0x6000 - 0x2000) / 0x400 = 16 blocks.
    void Load(const Bytes& firmware, uint16_t end = 0x6000) {
        const Bytes file =
            sim::BuildFirmwareImage({.version = "V3.20", .endAddress = end, .firmware = firmware});
        ASSERT_TRUE(CheckFirmwareImage(file.data(), file.size(), st().firmware));
    }
    bool HasLine(const std::string& text) {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Taking the requests also clears the record, so each call returns only what was written since
    // the call before.
    std::vector<Bytes> Sent(RecordingPort& port) {
        std::vector<Bytes> r = Requests(port.written);
        port.written.clear();
        return r;
    }
};

// The whole exchange in lock step: one block goes out, its answer releases the next, and the last
// answer releases the end request. The announced count is (end - 0x2000) / 0x400 + 1, which is 17
// here although 16 blocks are sent.
TEST(FirmwareBlocks, SixteenBlocksAnnounceSeventeenAndCarryTheirScrambledWords) {
    UpgradeRig rig;
    const Bytes firmware = Patterned(16 * 2048);
    rig.Load(firmware);
    ProgrammerChannel& ch = rig.st().channel1;
    StartFirmwareUpgrade(rig.st().linkCtx, ch);
    EXPECT_TRUE(ch.Connected && ch.Busy && UpgradingFirmware(ch));
    EXPECT_EQ(ch.StateCode, StFirmware);
    EXPECT_EQ(ch.TimeoutTicks, 500);
    EXPECT_EQ(rig.st().panel.GaugeBar1.maximum, 17);
    // Block 0 is already out at this point, with no answer delivered yet, and the gauge stands at
    // 2 of 17.
    EXPECT_EQ(rig.st().panel.GaugeBar1.progress, 2);

    for (uint32_t b = 0; b < 16; ++b) {
        SCOPED_TRACE(b);
        const std::vector<Bytes> sent = rig.Sent(rig.port1);
        // Exactly one request may be waiting. Two would mean that the host sent a block ahead of
        // the acknowledgement.
        ASSERT_EQ(sent.size(), 1u);
        const Bytes& r = sent[0];
        // 8 header bytes, 2048 data bytes and a 2-byte check value.
        ASSERT_EQ(r.size(), 2058u);
        const uint16_t address = static_cast<uint16_t>(0x2000 + 0x400 * b);
        // The header holds the address with its low byte first, the block number, the count, 0x0F
        // and the data length 0x0800, low byte first as well. Block 3 therefore starts B7 00 2C 03
        // 11 0F 00 08.
        EXPECT_EQ(Bytes(r.begin(), r.begin() + 8),
                  (Bytes{0xB7, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                         static_cast<uint8_t>(b), 17, 0x0F, 0x00, 0x08}));
        EXPECT_EQ(GetU16(r.data() + 2056), PacketCrc(r.data(), 0, 2055));
        // Blocks 2k and 2k + 1 share the table entries 2k and 2k + 1.
        const uint8_t t0 = BlockScrambleTable[b & ~1u], t1 = BlockScrambleTable[(b & ~1u) + 1];
        // One address step stands for two firmware bytes: block 3 at 0x2C00 is 0xC00 past the
        // start and reads from 0x1800.
        const size_t from = (address - 0x2000) * 2;
        // Within a word, bytes 0 and 2 are scrambled with t0 and byte 1 with t1. Byte 3 goes out
        // as bare t1, as if the firmware held zero there.
        for (size_t i = 0; i < 2048; i += 4) {
            ASSERT_EQ(r[8 + i], firmware[from + i] ^ t0) << i;
            ASSERT_EQ(r[8 + i + 1], firmware[from + i + 1] ^ t1) << i;
            ASSERT_EQ(r[8 + i + 2], firmware[from + i + 2] ^ t0) << i;
            ASSERT_EQ(r[8 + i + 3], t1) << i;
        }
        // One block is checked with literal offsets and table entries, so that a mistake in the
        // formulas above can't confirm itself.
        if (b == 3) {
            EXPECT_EQ(from, 0x1800u);
            EXPECT_EQ(r[8] ^ firmware[0x1800], BlockScrambleTable[2]);
            EXPECT_EQ(r[11], BlockScrambleTable[3]);
        }
        EXPECT_TRUE(rig.Sent(rig.port2).empty()) << "channel 2 is not involved";
        // Even blocks are answered with StatusAck and odd ones with StatusOk, since either has to
        // move the upgrade on.
        rig.port1.Deliver(Ack(b % 2 ? StatusOk : StatusAck));
    }
    // After the acknowledgement of block 15: the end request, nothing else.
    const std::vector<Bytes> sent = rig.Sent(rig.port1);
    ASSERT_EQ(sent.size(), 1u);
    // The last two bytes are compared with themselves, so this pins the length of 12 and the first
    // ten bytes.
    EXPECT_EQ(sent[0], (Bytes{0x8A, 'R', 'E', 'S', 'T', 0xA8, 2, 0, 0, 0, sent[0][10], sent[0][11]}));
    // The list is compared whole: an extra line fails the test, and so does the success line
    // coming before the completion line.
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"> 14:03:27 开始升级编程器1固件......",
                                                     "> 14:03:27 Firmware 1 Upgrade Completed!",
                                                     "> 14:03:27 C1: Operation Success!"}));
    EXPECT_FALSE(ch.Busy || UpgradingFirmware(ch));
    EXPECT_EQ(ch.StateCode, StIdle);
    EXPECT_EQ(rig.st().panel.GaugeBar1.progress, 17);
    EXPECT_EQ(rig.st().panel.GaugeBar1.color, GaugeColor::Blue);
    EXPECT_TRUE(rig.ui.boxes.empty());
}

// Two images that differ only in their fourth bytes must give identical requests.
TEST(FirmwareBlocks, TheFourthByteOfAWordIsNeverSent) {
    Bytes zeroFourth = Patterned(2 * 2048);
    zeroFourth[0] = 0x12, zeroFourth[1] = 0x34, zeroFourth[2] = 0x56, zeroFourth[3] = 0x00;
    Bytes setFourth = zeroFourth;
    // i | 1 is odd and so never zero, which makes each fourth byte differ from the zero in the
    // first word and gives the second image nonzero bytes throughout these places.
    for (size_t i = 3; i < setFourth.size(); i += 4)
        setFourth[i] = static_cast<uint8_t>(i | 1);
    std::vector<Bytes> sent;
    for (const Bytes* f : {&zeroFourth, &setFourth}) {
        UpgradeRig rig;
        rig.Load(*f, 0x2800);
        StartFirmwareUpgrade(rig.st().linkCtx, rig.st().channel1);
        // One answer releases block 1 and no more, so each image adds two requests: entries 0 and
        // 1 come from the first image, 2 and 3 from the second.
        rig.port1.Deliver(Ack());
        const std::vector<Bytes> r = rig.Sent(rig.port1);
        ASSERT_EQ(r.size(), 2u);
        sent.insert(sent.end(), r.begin(), r.end());
    }
    const uint8_t t0 = BlockScrambleTable[0], t1 = BlockScrambleTable[1];
    EXPECT_EQ(Bytes(sent[0].begin() + 8, sent[0].begin() + 12),
              (Bytes{static_cast<uint8_t>(0x12 ^ t0), static_cast<uint8_t>(0x34 ^ t1),
                     static_cast<uint8_t>(0x56 ^ t0), t1}));
    EXPECT_EQ(sent[0], sent[2]);
    EXPECT_EQ(sent[1], sent[3]);
}

// The end at 0x2500 lies inside the second block. The count is 0x500 / 0x400 + 1 = 2, which here
// equals the number of blocks sent, unlike an end on a block boundary.
TEST(FirmwareBlocks, AnEndShortOfAWholeBlockAnnouncesTheBlocksItSends) {
    UpgradeRig rig;
    rig.Load(Patterned(2 * 2048), 0x2500); // blocks at 0x2000 and 0x2400
    StartFirmwareUpgrade(rig.st().linkCtx, rig.st().channel2);
    rig.port2.Deliver(Ack());
    const std::vector<Bytes> sent = rig.Sent(rig.port2);
    ASSERT_EQ(sent.size(), 2u);
    // Byte 2 is the high byte of the address, so this is the block at 0x2400.
    EXPECT_EQ(sent[1][2], 0x24);
    EXPECT_EQ(sent[1][4], 2) << "the count";
    rig.port2.Deliver(Ack());
    const std::vector<Bytes> end = rig.Sent(rig.port2);
    ASSERT_FALSE(end.empty());
    ASSERT_FALSE(end[0].empty());
    ASSERT_EQ(end[0][0], CmdDownloadEnd);
    ASSERT_GE(rig.lines().size(), 2u);
    EXPECT_EQ(rig.lines()[1], "> 14:03:27 Firmware 2 Upgrade Completed!");
    EXPECT_TRUE(rig.Sent(rig.port1).empty());
}

// A file can leave its version text behind and still fail the check. The start must depend on the
// validity of the image and not on the presence of a version.
TEST(FirmwareBlocks, WithoutAValidImageNothingStarts) {
    UpgradeRig rig;
    const Bytes file = sim::MakeFirmwareImage("V3.20");
    Bytes bad = file;
    bad.back() ^= 1; // the sum: the version is kept, the image is not valid
    ASSERT_FALSE(CheckFirmwareImage(bad.data(), bad.size(), rig.st().firmware));
    ASSERT_EQ(rig.st().firmware.VersionText(), "V3.20");
    ProgrammerChannel& ch = rig.st().channel1;
    StartFirmwareUpgrade(rig.st().linkCtx, ch);
    EXPECT_FALSE(ch.Connected || ch.Busy || UpgradingFirmware(ch));
    EXPECT_TRUE(rig.port1.written.empty());
    EXPECT_TRUE(rig.lines().empty());
}

TEST(FirmwareBlocks, AnErrorStatusEndsTheUpgradeOnItsChannelOnly) {
    UpgradeRig rig;
    rig.Load(Patterned(16 * 2048));
    Station& st = rig.st();
    StartFirmwareUpgrade(st.linkCtx, st.channel1);
    StartFirmwareUpgrade(st.linkCtx, st.channel2);
    // The first answer accepts block 0 and releases block 1. The second one refuses block 1, so
    // the channel fails in the middle of its upgrade.
    rig.port1.Deliver(Ack());
    rig.port1.Deliver(Ack(0x2D));
    EXPECT_FALSE(st.channel1.Busy || UpgradingFirmware(st.channel1));
    EXPECT_EQ(st.channel1.StateCode, StIdle);
    EXPECT_EQ(st.panel.GaugeBar1.color, GaugeColor::Red);
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, ResultText(Edition::English, 0x2D));
    EXPECT_TRUE(rig.HasLine("> 14:03:27 C1: Operation Failed!"));
    const std::vector<Bytes> sent1 = rig.Sent(rig.port1);
    ASSERT_EQ(sent1.size(), 2u) << "blocks 0 and 1, then neither a block nor the end request";
    // A late answer on the failed channel changes nothing.
    rig.port1.Deliver(Ack());
    EXPECT_TRUE(rig.Sent(rig.port1).empty());

    // Channel 2 gets its answers only after channel 1 has failed, which shows that its upgrade
    // kept its own state. Sixteen answers produce 16 blocks and the end request, 17 in all.
    for (int b = 0; b < 16; ++b)
        rig.port2.Deliver(Ack());
    EXPECT_TRUE(rig.HasLine("> 14:03:27 Firmware 2 Upgrade Completed!"));
    EXPECT_FALSE(rig.HasLine("Firmware 1 Upgrade Completed!"));
    EXPECT_EQ(rig.Sent(rig.port2).size(), 17u);
}

// ---- whole upgrades against the simulated programmers -----------------------------------

struct SimUpgrade : OpsRig {
    SimUpgrade(sim::SimOptions o1, sim::SimOptions o2)
        : OpsRig(Edition::English, std::move(o1), std::move(o2)) {
        const Bytes file = sim::MakeFirmwareImage("V3.20");
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns from its function
        // and can't be used in a constructor.
        EXPECT_TRUE(CheckFirmwareImage(file.data(), file.size(), station.firmware));
    }
    std::string Ident(sim::SimProgrammer& s) { return s.IdentText(); }
};

// Connect alone sets off both upgrades: channel 1 finds a loader, channel 2 a V3.10 that is older
// than the V3.20 image.
TEST(FirmwareUpgrade, ALoaderAndAnOlderProgrammerAreUpgradedAtOnceOnBothChannels) {
    SimUpgrade rig({.loader = true}, {.version = "V3.10"});
    rig.Connect();
    rig.RunUntilIdle();
    for (const char* line :
         {"开始升级编程器1固件......", "开始升级编程器2固件......", "Firmware 1 Upgrade Completed!",
          "Firmware 2 Upgrade Completed!", "C1: Operation Success!", "C2: Operation Success!"})
        EXPECT_TRUE(rig.HasLine(line)) << line;
    EXPECT_TRUE(rig.ui.boxes.empty());
    for (sim::SimProgrammer* s : {&rig.sim1, &rig.sim2}) {
        EXPECT_EQ(s->IdentText(), "TolvanQV-Zeza V3.20");
        // The simulated programmers count what they refuse, so zero shows that they accepted the
        // whole exchange; the notes explain a failure.
        EXPECT_EQ(s->Refusals(), 0u) << testing::PrintToString(s->TakeNotes());
    }
    // A new search finds two programmers with current firmware.
    rig.Connect();
    EXPECT_EQ(rig.station.link.DevicesFound, 2);
    EXPECT_TRUE(rig.HasLine("C1: Find Device: TolvanQV-Zeza V3.20!"));
    EXPECT_TRUE(rig.HasLine("C2: Find Device: TolvanQV-Zeza V3.20!"));
    // Nothing is running after the second search, so current firmware did not start another
    // upgrade.
    EXPECT_FALSE(rig.Running());
}

TEST(FirmwareUpgrade, WithoutAValidImageALoaderStaysUnconnectedWithoutAMessage) {
    SimUpgrade rig({.loader = true}, {.version = "V3.10"});
    // Only the flag is cleared, after the constructor has loaded a good image, so the version
    // comparison still has its V3.20 to work with.
    rig.station.firmware.FirmwareValid = false; // as after a wrong sum: the version stays
    rig.Connect();
    rig.RunUntilIdle();
    EXPECT_FALSE(rig.station.channel1.Connected);
    EXPECT_FALSE(rig.station.channel2.Connected) << "older than the image's version text";
    EXPECT_EQ(rig.station.link.DevicesFound, 0);
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_FALSE(rig.HasLine("开始升级编程器"));
    EXPECT_FALSE(rig.HasLine("No Device Found!"));
    EXPECT_EQ(rig.sim1.Requests() + rig.sim2.Requests(), 2u) << "the identification queries only";
}

// Each case breaks channel 1 in a different way while channel 2 upgrades from V3.00 without
// faults. Request n carries block n - 2, so badCrcAt 6 hits block 4 and hangupAt 7 hits block 5,
// while silenceAfter 6 leaves block 5 as the first without an answer.
TEST(FirmwareUpgrade, AFailingProgrammerEndsItsOwnUpgradeAndTheOtherCarriesOn) {
    // Requests count from the identification: request 2 is block 0.
    const struct {
        const char* what;
        sim::Faults faults;
        const char* box;  // nullptr: none
        const char* line; // the failure's own line
    } cases[] = {
        {"an error status",
         {.errorOp = sim::Operation::Firmware, .errorCode = 0x2D},
         "Write Flash Memory Error!",
         nullptr},
        {"a wrong check value on block 4's answer", {.badCrcAt = 6}, "Packet error!", nullptr},
        {"silence from block 5", {.silenceAfter = 6}, nullptr, "Chip 1 : Operation Time Out"},
        {"a hang-up in block 5's answer", {.hangupAt = 7}, nullptr, "C1: Programmer 1 on sim0: disconnected!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimUpgrade rig({.loader = true, .faults = c.faults}, {.version = "V3.00"});
        rig.Connect();
        rig.RunUntilIdle();
        EXPECT_TRUE(rig.HasLine("C1: Operation Failed!"));
        EXPECT_FALSE(rig.HasLine("Firmware 1 Upgrade Completed!"));
        EXPECT_FALSE(rig.station.channel1.Busy);
        EXPECT_EQ(rig.station.channel1.StateCode, StIdle);
        // A failure that the programmer's answer reveals opens a box and repeats its text in the
        // log. A timeout or a lost connection leaves only a line in the log.
        if (c.box) {
            ASSERT_EQ(rig.ui.boxes.size(), 1u);
            EXPECT_EQ(rig.ui.boxes[0].text, c.box);
            EXPECT_TRUE(rig.HasLine(std::string("C1: ") + c.box));
        } else {
            EXPECT_TRUE(rig.ui.boxes.empty());
            EXPECT_TRUE(rig.HasLine(c.line));
        }
        // An interrupted upgrade leaves the loader in place, so the programmer still identifies
        // itself as one.
        EXPECT_EQ(rig.sim1.IdentText(), "TolvanQV Loader");
        EXPECT_TRUE(rig.HasLine("Firmware 2 Upgrade Completed!"));
        EXPECT_TRUE(rig.HasLine("C2: Operation Success!"));
        EXPECT_EQ(rig.sim2.IdentText(), "TolvanQV-Zeza V3.20");
        EXPECT_EQ(rig.sim2.Refusals(), 0u);
    }
}

TEST(FirmwareUpgrade, AFirmwareThatDoesNotCheckDoesNotStart) {
    // The end request is not answered, so the host reports completion either way; the
    // programmer itself keeps its loader, and the next search upgrades it again.
    SimUpgrade rig({.loader = true}, {.version = "V3.20"});
    // The bit is flipped after the image passed its check, so the host sends it as valid. Offset
    // 0x1801 is the second byte of its word; a change in a fourth byte would never reach the wire.
    rig.station.firmware.FirmwareImage[0x1801] ^= 0x01;
    rig.Connect();
    rig.RunUntilIdle();
    EXPECT_TRUE(rig.HasLine("Firmware 1 Upgrade Completed!"));
    EXPECT_EQ(rig.sim1.IdentText(), "TolvanQV Loader");
    EXPECT_EQ(rig.sim1.Refusals(), 1u);
    EXPECT_TRUE(rig.HasLine("C2: Find Device: TolvanQV-Zeza V3.20!")) << "not older: no upgrade";
    // The single request is the identification query.
    EXPECT_EQ(rig.sim2.Requests(), 1u);
}

} // namespace
} // namespace tqv::test
