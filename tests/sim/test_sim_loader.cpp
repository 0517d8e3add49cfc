// The simulated programmer's firmware loader: it takes a block only in its place and
// with its pair, and starts the new firmware only when the whole of it came and checks.

#include "sim/firmware_maker.h"
#include "sim/sim_programmer.h"
#include "sim_host.h"

#include <gtest/gtest.h>

namespace tqv::sim::test {
namespace {

// Four blocks (end 0x3000), announced as five, as the host counts them.
const Bytes Firmware = SimFirmware("V3.40", 0x3000);

Bytes Block(uint32_t b, uint8_t count = 5) {
    return FirmwareBlockRequest(Firmware, b, count);
}

// Block b's request with packet byte at XORed with mask; its check value made good
// again unless the check value itself is what changed.
Bytes Xored(uint32_t b, size_t at, uint8_t mask) {
    Bytes packet = Listen(Block(b)).answers.at(0);
    packet[at] ^= mask;
    if (at < packet.size() - 2)
        PutU16(packet.data() + packet.size() - 2,
               PacketCrc(packet.data(), 0, static_cast<uint32_t>(packet.size() - 3)));
    return Frame(packet);
}
Bytes Changed(uint32_t b, size_t at, uint8_t value) {
    return Xored(b, at, static_cast<uint8_t>(Listen(Block(b)).answers.at(0)[at] ^ value));
}

uint8_t Answer(SimProgrammer& sim, const Bytes& request) {
    const Heard h = Talk(sim, request);
    return h.answers.size() == 1 ? Status(h.answers[0]) : 0xFF;
}

TEST(SimFirmwareLoader, RefusesABlockOutOfPlaceOrWronglyScrambled) {
    const uint8_t t1Of2 = BlockScrambleTable[3];
    const struct {
        const char* what;
        Bytes request;
        uint8_t status;
    } cases[] = {
        {"block 2 in its place", Block(2), StatusAck},
        {"block 3 before block 2", Block(3), StatusPacketData},
        {"block 2 with another count", Block(2, 6), StatusPacketData},
        {"block 2 at block 3's address", Changed(2, 2, 0x2C), StatusPacketData},
        {"block 2 numbered 3", Changed(2, 3, 3), StatusPacketData},
        {"block 2 without the marker", Changed(2, 5, 0x0E), StatusPacketData},
        {"block 2 with block 0's pair", Changed(2, 8 + 4 * 100 + 3, BlockScrambleTable[1]), StatusPacketData},
        {"block 2 with its pair in the fourth byte", Changed(2, 8 + 4 * 100 + 3, t1Of2), StatusAck},
        {"block 2 with a wrong check value", Xored(2, 2057, 0x01), CrcError},
        {"block 2 of a count of 2", Changed(2, 4, 2), StatusPacketData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimProgrammer sim({.loader = true});
        ASSERT_EQ(Answer(sim, Block(0)), StatusAck);
        ASSERT_EQ(Answer(sim, Block(1)), StatusAck);
        EXPECT_EQ(Answer(sim, c.request), c.status);
        EXPECT_EQ(sim.Refusals(), c.status == StatusAck ? 0u : 1u);
    }
}

TEST(SimFirmwareLoader, StartsTheNewFirmwareOnlyWhenAllOfItCameAndChecks) {
    const struct {
        const char* what;
        std::vector<Bytes> blocks;
        const char* ident;
    } cases[] = {
        {"all four", {Block(0), Block(1), Block(2), Block(3)}, "TolvanQV-Zeza V3.40"},
        {"three of four", {Block(0), Block(1), Block(2)}, "TolvanQV Loader"},
        {"a restart at block 0 after two",
         {Block(0), Block(1), Block(0), Block(1), Block(2), Block(3)},
         "TolvanQV-Zeza V3.40"},
        {"block 3 with a content byte changed",
         {Block(0), Block(1), Block(2), Xored(3, 8 + 40, 0x10)},
         "TolvanQV Loader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimProgrammer sim({.version = "V3.10"});
        for (const Bytes& b : c.blocks)
            ASSERT_EQ(Answer(sim, b), StatusAck);
        EXPECT_EQ(sim.IdentText(), "TolvanQV Loader") << "the old firmware is gone from the first block";
        EXPECT_TRUE(Talk(sim, EndRequest(CmdDownloadEnd)).answers.empty());
        EXPECT_EQ(sim.IdentText(), c.ident);
    }
}

} // namespace
} // namespace tqv::sim::test
