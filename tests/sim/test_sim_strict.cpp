// The simulated programmer is as strict as a device: what the host's builders never
// produce is refused, and everything they do produce is taken.
#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "link/program_config.h"
#include "link/reporting.h"
#include "link/requests.h"
#include "sim/firmware_maker.h"
#include "sim/sim_programmer.h"
#include "sim_host.h"
#include "support/catalogue_chooser.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace tqv::sim::test {
namespace {

std::string Joined(const std::vector<std::string>& notes) {
    std::string out;
    for (const std::string& n : notes)
        out += "\n  " + n;
    return out;
}

// A packet closed with its check value, whatever its header says.
Bytes Closed(Bytes packet) {
    const uint16_t crc = PacketCrc(packet.data(), 0, static_cast<uint32_t>(packet.size() - 1));
    packet.push_back(static_cast<uint8_t>(crc));
    packet.push_back(static_cast<uint8_t>(crc >> 8));
    return packet;
}

// ---- what no host builds ------------------------------------------------------------

const Chip Small{}; // SPI flash of 12 KiB
const Chip Sized100{.chipSize = 100 * 1024, .sizeKiB = 100};
const Chip Sized128{.chipSize = 128 * 1024, .sizeKiB = 128};
const Chip Large{.family = 0x07, .variant = 6, .chipSize = 4u << 20, .sizeKiB = 4096, .option = 0x40};
// The same flash after a 300 KiB file load trimmed the working sizes: only the mark says large.
const Chip Trimmed{.family = 0x07, .variant = 6, .chipSize = 300 * 1024, .sizeKiB = 300, .option = 0x40};
// 131072 KiB, which the settings' 16 bits carry as 0.
const Chip Huge{.family = 0x1A, .variant = 3, .chipSize = 128u << 20, .sizeKiB = 0, .option = 0x50};
const Chip Eeprom{.family = 0xA0, .variant = 4, .chipSize = 2048, .sizeKiB = 2};

Chip OtherVariant(Chip c) {
    c.variant = static_cast<uint8_t>(c.variant + 1);
    return c;
}

// A request whose header names one chip and whose settings block another.
Bytes Mixed(uint8_t command, uint16_t argument, uint8_t qualifier, const Chip& header, const Chip& settings,
            const Bytes& tail = {}) {
    return Frame(Packet(command, argument, qualifier, header, Concat(SettingsBlock(settings), tail)));
}

Bytes StreamPayload(const Chip& c, uint32_t bytes) {
    Bytes pay = SettingsBlock(c);
    pay.resize(StreamStartSize, 0);
    Put32(pay, StreamSizeOffset, bytes);
    return pay;
}

Bytes ShortStart(uint8_t code, const Chip& c, uint16_t blocks, uint8_t qualifier = 0) {
    return Frame(Packet(code, 0, qualifier, c, StreamStartShortPayload(blocks)));
}

Bytes WriteAt(const Chip& c, uint16_t address, uint16_t announced, const Bytes& data) {
    Bytes pay = SettingsBlock(c);
    pay.resize(WriteAddressHeader, 0);
    Put16(pay, SettingsBlockSize, address);
    Put16(pay, SettingsBlockSize + 2, announced);
    return Frame(Packet(CmdChipOp, OpWriteAddress, 0, c, Concat(pay, data)));
}

TEST(SimStrictness, RefusesWhatTheHostNeverBuildsAndTakesWhatItDoes) {
    const Bytes block(BlockBytes, 0x5A);
    const Bytes eraseLarge = ChipOp(Large, OpErase);
    const Bytes erase100 = ChipOp(Sized100, OpErase);
    struct Case {
        const char* what;
        Bytes before; // requests that set the programmer up; each must succeed
        Bytes request;
        uint8_t status;
    } cases[] = {
        // Qualifiers.
        {"configuration, qualifier 0x20", {}, ConfigRequest(Small), StatusAck},
        {"configuration, qualifier 0", {}, Frame(Packet(CmdConfig, 0, 0, Small, ConfigPayload(Small))), 0x20},
        {"chip operation, qualifier 0x20", {}, Mixed(CmdChipOp, OpBlankCheck, 0x20, Small, Small), 0x20},
        {"read block, qualifier 0x20", {}, Mixed(CmdReadBlock, 0, 0x20, Small, Small), 0x20},
        {"program block, qualifier 0x20", {}, Mixed(CmdProgramBlock, 0, 0x20, Small, Small, block), 0x20},
        {"download block, qualifier 0x20", ConfigRequest(Small),
         Frame(Packet(CmdBlockDownload, 0, 0x20, Small, block)), 0x20},
        {"stream download start, qualifier 0x20", ConfigRequest(Sized128),
         ShortStart(CmdStreamDownload, Sized128, 2, 0x20), 0x20},
        {"stream programming start, qualifier 0",
         {},
         Frame(Packet(CmdStreamProgram, 0, 0, Large, StreamPayload(Large, 4u << 20))),
         0x20},
        {"short stream programming start, qualifier 0x20", eraseLarge,
         ShortStart(CmdStreamProgram, Large, 64, 0x20), 0x20},
        {"stream read start, qualifier 0",
         {},
         Frame(Packet(CmdStreamRead, 0, 0, Sized100, StreamPayload(Sized100, 102400))),
         0x20},
        {"stream read start, qualifier 0x20", {}, StreamStart(CmdStreamRead, Sized100), StatusAck},

        // The configuration's argument against the chip.
        {"small flash, argument 0x0100", {}, ConfigRequest(Small, 0x0100), 0x36},
        {"4 MiB flash, argument 0x0100", {}, ConfigRequest(Large, 0x0100), StatusAck},
        {"4 MiB flash, argument 0", {}, ConfigRequest(Large, 0), 0x36},
        {"4 MiB flash trimmed to 300 KiB, argument 0x0100", {}, ConfigRequest(Trimmed, 0x0100), StatusAck},
        {"4 MiB flash trimmed to 300 KiB, argument 0", {}, ConfigRequest(Trimmed, 0), 0x36},
        {"128 MiB flash, argument 0x0100", {}, ConfigRequest(Huge, 0x0100), StatusAck},
        {"EEPROM, argument 0x0100", {}, ConfigRequest(Eeprom, 0x0100), 0x36},

        // The header's chip against the settings the request carries, or those held.
        {"chip operation naming another chip than its settings",
         {},
         Mixed(CmdChipOp, OpBlankCheck, 0, OtherVariant(Small), Small),
         0x20},
        {"configuration naming another chip than its settings",
         {},
         Frame(Packet(CmdConfig, 0, 0x20, OtherVariant(Small), ConfigPayload(Small))),
         0x20},
        {"program block naming another chip than its settings",
         {},
         Mixed(CmdProgramBlock, 0, 0, OtherVariant(Small), Small, block),
         0x20},
        {"stream read naming another chip than its settings",
         {},
         Frame(Packet(CmdStreamRead, 0, 0x20, OtherVariant(Sized100), StreamPayload(Sized100, 102400))),
         0x20},
        {"download block for the configured chip", ConfigRequest(Small),
         Frame(Packet(CmdBlockDownload, 0, 0, Small, block)), StatusAck},
        {"download block for another chip than configured", ConfigRequest(Small),
         Frame(Packet(CmdBlockDownload, 0, 0, OtherVariant(Small), block)), 0x36},
        {"short stream start for another chip than set up", eraseLarge,
         ShortStart(CmdStreamProgram, OtherVariant(Large), 64), 0x36},

        // Payload lengths of the chip operations.
        {"chip operation with 49 payload bytes",
         {},
         Mixed(CmdChipOp, OpBlankCheck, 0, Small, Small, {0}),
         0x20},
        {"read block with 52 payload bytes", {}, Mixed(CmdReadBlock, 0, 0, Small, Small, {0, 0, 0, 0}), 0x20},
        {"write at address of 3 bytes", {}, WriteAt(Eeprom, 0x10, 3, {1, 2, 3}), StatusAck},
        {"write at address with a byte more than announced",
         {},
         WriteAt(Eeprom, 0x10, 3, {1, 2, 3, 4}),
         0x20},

        // Block counts of the short stream starts, against the last settings.
        {"short stream start before any configuration", {}, ShortStart(CmdStreamProgram, Large, 64), 0x36},
        {"short stream start, 2 blocks for 100 KiB", erase100, ShortStart(CmdStreamProgram, Sized100, 2),
         StatusAck},
        {"short stream start, 3 blocks for 100 KiB", erase100, ShortStart(CmdStreamProgram, Sized100, 3),
         0x20},
        {"short stream start, 1 block for 100 KiB", erase100, ShortStart(CmdStreamProgram, Sized100, 1),
         0x20},
        {"stream download start, 2 blocks for 128 KiB", ConfigRequest(Sized128),
         ShortStart(CmdStreamDownload, Sized128, 2), StatusAck},
        {"stream download start, 1 block for 128 KiB", ConfigRequest(Sized128),
         ShortStart(CmdStreamDownload, Sized128, 1), 0x20},
        {"short stream start, 2048 blocks for 128 MiB", ChipOp(Huge, OpErase),
         ShortStart(CmdStreamProgram, Huge, 2048), StatusAck},
        {"short stream start, 2049 blocks for 128 MiB", ChipOp(Huge, OpErase),
         ShortStart(CmdStreamProgram, Huge, 2049), 0x20},
        {"short stream start with the constant of neither channel", erase100,
         Frame(Packet(CmdStreamProgram, 0, 0, Sized100, StreamStartShortPayload(2, 0x1234))), 0x20},

        // The size block of the long stream starts, against the settings beside it.
        {"stream read of 4 KiB more than the settings' size",
         {},
         Frame(Packet(CmdStreamRead, 0, 0x20, Sized100, StreamPayload(Sized100, 104 * 1024))),
         0x20},
        {"stream programming start of 128 MiB, as the host sends it",
         {},
         Frame(Packet(CmdStreamProgram, 0, 0x20, Huge, StreamPayload(Huge, 128u << 20))),
         StatusAck},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimProgrammer sim;
        for (const Bytes& a : Talk(sim, k.before).answers) {
            ASSERT_TRUE(IsSuccess(Status(a))) << Joined(sim.TakeNotes());
        }
        const std::optional<Settings> held = sim.LastSettings();
        sim.Feed(k.request.data(), k.request.size());
        // A streamed read's data follow its acknowledgement: the frame comes first.
        const Heard h = Listen(sim.TakeOutput());
        ASSERT_GE(h.answers.size(), 1u);
        EXPECT_EQ(Status(h.answers[0]), k.status);
        const std::vector<std::string> notes = sim.TakeNotes();
        if (IsSuccess(k.status)) {
            EXPECT_EQ(sim.Refusals(), 0u) << Joined(notes);
        } else {
            EXPECT_EQ(sim.Refusals(), 1u);
            ASSERT_EQ(notes.size(), 1u) << "the refusal is noted with its reason";
            EXPECT_NE(notes[0].find("refused with " + std::string(k.status == 0x20 ? "0x20" : "0x36")),
                      std::string::npos)
                << notes[0];
            EXPECT_EQ(sim.LastSettings(), held) << "a refused request changes nothing";
            EXPECT_FALSE(sim.Streaming());
        }
    }
}

bool Identifies(SimProgrammer& sim, const std::string& text) {
    const Heard h = Talk(sim, Query());
    if (h.answers.size() != 1) return false;
    std::string expected = "TolvanQV";
    return MatchIdentText(h.answers[0].data(), h.answers[0].size(), expected, IdentTextOffset) == 0 &&
           expected == text;
}

TEST(SimStrictness, BrokenEndRequestsAreNotActedUponButCounted) {
    const Bytes good = {CmdDownloadEnd, 'R', 'E', 'S', 'T', 0xA8, 2, 0, 0, 0};
    auto with = [&](size_t at, uint8_t value) {
        Bytes p = good;
        p[at] = value;
        return Frame(Closed(p));
    };
    Bytes badCrc = Closed(good);
    badCrc.back() ^= 0x01;
    Bytes longer = good;
    longer[6] = 3;
    longer.push_back(0);
    const struct {
        const char* what;
        Bytes request;
    } cases[] = {
        {"wrong check value", Frame(badCrc)},           {"signature 'RESU'", with(4, 'U')},
        {"signature without 0xA8", with(5, 0x00)},      {"payload 0x00 0x01", with(9, 0x01)},
        {"three payload bytes", Frame(Closed(longer))},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A loader that has taken firmware: a good download end makes it start the new one.
        SimProgrammer sim({.loader = true});
        const Bytes firmware = FirmwareBlockRequest(SimFirmware("V4.00", 0x2400), 0, 2);
        ASSERT_EQ(OnlyStatus(Talk(sim, firmware)), StatusAck);
        const Heard h = Talk(sim, k.request);
        EXPECT_TRUE(h.answers.empty()) << "no answer: none is awaited";
        EXPECT_EQ(sim.Refusals(), 1u);
        const std::vector<std::string> notes = sim.TakeNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("not acted upon"), std::string::npos) << notes[0];
        EXPECT_TRUE(Identifies(sim, "TolvanQV Loader")) << "the new firmware did not start";

        EXPECT_TRUE(Talk(sim, Frame(Closed(good))).answers.empty());
        EXPECT_TRUE(Identifies(sim, "TolvanQV-Zeza V4.00"));
        EXPECT_EQ(sim.Refusals(), 1u);
    }
    // A broken burn end is no more answered than a good one, and counted the same way.
    SimProgrammer sim;
    Bytes burn = good;
    burn[0] = CmdBurnEnd;
    EXPECT_TRUE(Talk(sim, Frame(Closed(burn))).answers.empty());
    EXPECT_EQ(sim.Refusals(), 0u);
    burn[1] = 'r';
    EXPECT_TRUE(Talk(sim, Frame(Closed(burn))).answers.empty());
    EXPECT_EQ(sim.Refusals(), 1u);
}

// ---- what the host builds -----------------------------------------------------------

class RowChooser : public ChipChooser {
public:
    int row = 0;
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    std::optional<int> ChooseChip(int, int) override { return row; }
};

struct HostChip {
    const char* caption;
    uint32_t dataBytes; // a file of this many bytes; 0: data over the whole chip
    bool large;         // what the choice makes of it: the large-flash sequences
};

void PrintTo(const HostChip& c, std::ostream* os) {
    *os << c.caption << " with " << (c.dataBytes ? std::to_string(c.dataBytes) + " bytes" : "full")
        << " data";
}

// A station with the chip chosen and data loaded, whose builders write to recording
// ports; each port's bytes go to a programmer of its own.
class HostRequests : public ::testing::TestWithParam<HostChip> {
protected:
    void SetUp() override {
        st().InitRunState();
        st().chipChooser = &chooser;
        chooser.row = tqv::test::CatalogueRow(GetParam().caption);
        st().panel.DevButton.Click();
        ASSERT_TRUE(st().load.ChipSelected);
        ASSERT_EQ(st().chip.ChipName, GetParam().caption);

        // Data as a file load leaves them: the report sums them and may trim the sizes.
        const uint32_t capacity = st().chip.ChipCapacity;
        const uint32_t data = GetParam().dataBytes ? GetParam().dataBytes : capacity;
        std::mt19937 random(capacity);
        for (uint32_t i = 0; i < data; ++i)
            st().buffer[i] = static_cast<uint8_t>(random());
        st().load.RangeStart = 0;
        st().load.RangeEnd = capacity - 1;
        st().load.DataLoaded = true;
        DataRecords d = st().Data();
        if (ClassOf(st().chip.FamilyCode) == ChipClass::PagedFlash)
            ReportPagedLoad(d);
        else
            ReportChipRange(d);
        CollectConfig(ctx());
        TakeJobSetup(ctx(), Ch(1));
        TakeJobSetup(ctx(), Ch(2));
        ASSERT_EQ(st().chip.LargeFlash, GetParam().large);
        if (GetParam().dataBytes) {
            ASSERT_LT(st().chip.SizeKiB, 1024u) << "trimmed to the data";
        }
        rig.port1.open = rig.port2.open = true;
    }

    Station& st() { return rig.st(); }
    LinkContext& ctx() { return st().linkCtx; }
    ProgrammerChannel& Ch(int n) { return st().Channel(n); }
    SimProgrammer& Sim(int n) { return n == 1 ? sim1 : sim2; }
    bool Large() const { return rig.station->chip.LargeFlash; }
    uint32_t EndKiB() const { return std::max<uint32_t>(rig.station->chip.SizeKiB, 1); }

    // What the builders wrote on channel n since the last time, fed to its programmer.
    Bytes Deliver(int n) {
        Bytes wire;
        wire.swap(n == 1 ? rig.port1.written : rig.port2.written);
        Sim(n).Feed(wire.data(), wire.size());
        return Sim(n).TakeOutput();
    }
    // The answers to that: as many as expected, each a success.
    void ExpectTaken(int n, size_t answers, const std::string& what) {
        const Heard h = Listen(Deliver(n));
        ASSERT_EQ(h.answers.size(), answers) << what << Joined(Sim(n).TakeNotes());
        for (const Bytes& a : h.answers)
            EXPECT_TRUE(IsSuccess(Status(a)))
                << what << ": status " << int(Status(a)) << Joined(Sim(n).TakeNotes());
    }

    void Download(int n) {
        ProgrammerChannel& ch = Ch(n);
        SendConfig(ctx(), ch, Large() ? ConfigArgumentLargeFlash : 0);
        ExpectTaken(n, 1, "configuration");
        if (Large()) {
            SendStreamStartShort(ctx(), ch, CmdStreamDownload);
            ExpectTaken(n, 1, "stream download start");
            for (ch.ProgressCount = 0; ch.ProgressCount < EndKiB(); ch.ProgressCount += StreamBlockKiB) {
                SendStreamBlock(ctx(), ch);
                const Heard h = Listen(Deliver(n));
                ASSERT_EQ(h.answers.size(), 1u) << "block at " << ch.ProgressCount;
                EXPECT_EQ(Get32(h.answers[0], PacketHeaderSize), ch.BlockSum);
            }
        } else {
            for (uint32_t kib = 0; kib < EndKiB(); kib += 4) {
                SendDownloadBlock(ctx(), ch, kib);
                ExpectTaken(n, 1, "download block " + std::to_string(kib));
            }
        }
        SendEndRequest(ch, CmdDownloadEnd);
        ExpectTaken(n, 0, "download end");
    }

    void StreamChunks(int n) {
        ProgrammerChannel& ch = Ch(n);
        for (ch.ProgressCount = 0; ch.ProgressCount < EndKiB();)
            SendStreamChunk(ctx(), ch);
        ExpectTaken(n, 0, "stream chunks");
        EXPECT_FALSE(Sim(n).Streaming()) << "the programmer took every chunk it expected";
    }

    // Erase, blank check, program, verify and the burn end, as an automatic run with
    // erase; on a large flash then also the run without erase and its short start.
    void Burn(int n) {
        ProgrammerChannel& ch = Ch(n);
        SendChipOp(ctx(), ch, CmdChipOp, OpErase);
        ExpectTaken(n, 1, "erase");
        SendChipOp(ctx(), ch, CmdChipOp, OpBlankCheck);
        ExpectTaken(n, 1, "blank check");
        if (Large()) {
            SendStreamStart(ctx(), ch, CmdStreamProgram);
            ExpectTaken(n, 1, "stream programming start");
            StreamChunks(n);
        } else {
            for (uint32_t kib = 0; kib < EndKiB(); kib += 4) {
                SendProgramBlock(ctx(), ch, kib);
                ExpectTaken(n, 1, "program block " + std::to_string(kib));
            }
        }
        SendChipOp(ctx(), ch, CmdChipOp, OpVerify);
        ExpectTaken(n, 1, "verify");
        SendEndRequest(ch, CmdBurnEnd);
        ExpectTaken(n, 0, "burn end");
        if (!Large()) return;
        SendChipOp(ctx(), ch, CmdChipOp, OpErase);
        ExpectTaken(n, 1, "erase");
        SendStreamStartShort(ctx(), ch, CmdStreamProgram);
        ExpectTaken(n, 1, "short stream programming start");
        StreamChunks(n);
        SendChipOp(ctx(), ch, CmdChipOp, OpVerify);
        ExpectTaken(n, 1, "verify after the short start");
    }

    // The channel-1 requests: read back, identification and status, write at address.
    void ReadBack() {
        ProgrammerChannel& ch = Ch(1);
        const ChipClass cls = ClassOf(st().chip.FamilyCode);
        if (cls == ChipClass::SpiFlash && Large()) {
            SendStreamStart(ctx(), ch, CmdStreamRead);
            const Bytes out = Deliver(1);
            const size_t ackEnd =
                static_cast<size_t>(std::find(out.begin() + 1, out.end(), 0xC0) - out.begin()) + 1;
            const Heard ack =
                Listen(Bytes(out.begin(), out.begin() + static_cast<long>(std::min(ackEnd, out.size()))));
            ASSERT_EQ(ack.answers.size(), 1u) << Joined(sim1.TakeNotes());
            EXPECT_EQ(Status(ack.answers[0]), StatusAck);
            ASSERT_EQ(out.size() - ackEnd, size_t{st().chip.SizeKiB} * 1024);
            EXPECT_TRUE(std::equal(out.begin() + static_cast<long>(ackEnd), out.end(), &st().buffer[0]))
                << "the chip holds what was programmed";
        } else {
            for (uint32_t kib = 0; kib < EndKiB(); kib += 4) {
                SendChipOp(ctx(), ch, CmdReadBlock, static_cast<uint16_t>(kib));
                ExpectTaken(1, 1, "read block " + std::to_string(kib));
            }
        }
        SendChipOp(ctx(), ch, CmdChipOp, OpReadId);
        ExpectTaken(1, 1, "read ID and status");
        if (cls == ChipClass::I2cEeprom) {
            ASSERT_TRUE(SendWriteAddress(ctx(), 0x10, {0x11, 0x22, 0x33}));
            ExpectTaken(1, 1, "write at address");
            EXPECT_EQ(sim1.Chip().Get(0x11), 0x22);
        }
    }

    tqv::test::Rig rig;
    RowChooser chooser;
    SimProgrammer sim1, sim2;
};

TEST_P(HostRequests, NeverTripTheChecks) {
    Download(1);
    Burn(1);
    ReadBack();
    Download(2);
    Burn(2);
    EXPECT_EQ(sim1.Refusals(), 0u) << Joined(sim1.TakeNotes());
    EXPECT_EQ(sim2.Refusals(), 0u) << Joined(sim2.TakeNotes());
}

INSTANTIATE_TEST_SUITE_P(Chips, HostRequests,
                         ::testing::Values(HostChip{"W25x40xx", 0, false},         // SPI flash of 512 KiB
                                           HostChip{"W25x32xx", 0, true},          // 4 MiB
                                           HostChip{"W25x32xx", 300 * 1024, true}, // ... trimmed to 300 KiB
                                           HostChip{"AT45DB16E", 0, true},         // 528-byte pages
                                           HostChip{"24xx256", 0, false},          // I2C EEPROM of 32 KiB
                                           HostChip{"24xx02", 0, false}),          // 256 bytes: SizeKiB 0
                         [](const ::testing::TestParamInfo<HostChip>& info) {
                             std::string name = info.param.caption;
                             name += info.param.dataBytes
                                         ? "_" + std::to_string(info.param.dataBytes) + "Bytes"
                                         : "_FullData";
                             return name;
                         });

} // namespace
} // namespace tqv::sim::test
