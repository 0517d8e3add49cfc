// Every request as it leaves the port: header, payload, check value and framing.

#include "link_fixture.h"

#include "link/reporting.h"
#include "link/requests.h"

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

// Filler bytes that are the same every time, so whole packets can be compared.
struct ConstRandom : RandomSource {
    uint32_t value = 0xAB;
    uint32_t Next() override { return value; }
};

// The packets in what was written to a port, decoded.
std::vector<Bytes> Packets(const Bytes& wire) {
    std::vector<Bytes> out;
    Bytes rest = wire;
    size_t len = rest.size();
    for (;;) {
        Bytes packet(8192);
        size_t decoded = 0;
        const uint8_t r = DecodeFrame(rest.data(), len, packet.data(), packet.size(), decoded);
        if (r == DecodeIncomplete) break;
        if (r == DecodeOk) out.push_back(Bytes(packet.begin(), packet.begin() + decoded));
    }
    return out;
}

class Requests : public ::testing::Test {
public:
    Requests() {
        ChipProfile& chip = st().chip;
        chip.FamilyCode = 0x05;
        chip.VariantCode = 0x12;
        chip.SizeKiB = 100;
        chip.ChipSize = 100 * 1024;
        chip.PageSize = 256;
        chip.EraseTime = 0x0304;
        chip.OptionByte = 0x41;
        chip.I2cAddrMode = 2;
        chip.DeviceAddress = 0xA0;
        chip.IdByte1 = 0xEF;
        chip.IdByte2 = 0x40;
        chip.StatusBytes = {1, 2, 3, 4, 5, 6, 7, 8};
        chip.EepromProtect = 0x0C;
        st().config.OperationFlags = 0x8F;
        st().config.OptionFlags = 0x20;
        st().config.ClockCode = 5;
        st().config.AutoDetectCode = 15;
        st().config.FlashClass = 1;
        st().config.SettingsReserved = 9;
        st().sums.ChipCrc16 = 0x1234;
        st().sums.ChipAcc16 = 0x5678;
        st().sums.ChipAcc32 = 0x9ABCDEF0;
        for (uint32_t i = 0; i < 0x210000; ++i)
            st().buffer[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
        rig.port1.open = rig.port2.open = true;
    }
    Station& st() { return station; }
    LinkContext& ctx() { return st().linkCtx; }
    // The context, with the channel's job taken from the records as they stand now.
    LinkContext& Job(int channel) {
        TakeJobSetup(ctx(), st().Channel(channel));
        return ctx();
    }
    std::vector<Bytes> Sent(int channel) {
        return Packets(channel == 1 ? rig.port1.written : rig.port2.written);
    }
    static void ExpectGoodCrc(const Bytes& p) {
        ASSERT_GE(p.size(), 10u);
        EXPECT_EQ(GetU16(p.data() + 6) + 10u, p.size()) << "PayloadLength";
        EXPECT_EQ(GetU16(p.data() + p.size() - 2),
                  PacketCrc(p.data(), 0, static_cast<uint32_t>(p.size() - 3)));
    }
    // The SettingsBlock these records give, with ConstRandom's filler.
    static Bytes ExpectedSettings() {
        return {0,    0x41, 2,    0x20, 0x05, 0x12, 0xAB, 15,   0x00, 0x01, 0xAB, 0xAB,
                1,    0,    0x04, 0x03, 0x00, 0x90, 0x01, 0x00, 100,  0,    0xA0, 0x8F,
                0x20, 5,    0x34, 0x12, 0x78, 0x56, 0xEF, 0x40, 1,    2,    3,    4,
                5,    6,    7,    8,    0x0C, 9,    0,    0,    0xF0, 0xDE, 0xBC, 0x9A};
    }
    test::Rig rig;
    ConstRandom random;
    Seams seams{rig.ui, rig.clock, random, rig.files, rig.dialogs, rig.port1, rig.port2, rig.ports};
    Station station{Edition::English, seams};
};

TEST_F(Requests, HeadersOfEveryFramedRequest) {
    struct Case {
        const char* name;
        std::function<void(Requests&)> send;
        Bytes header; // offsets 0..7
    };
    const Case cases[] = {
        {"config",
         [](Requests& t) { SendConfig(t.Job(1), t.st().channel1, 0x0100); },
         {0x53, 0x00, 0x01, 0x20, 0x05, 0x12, 0x04, 0x01}},
        {"stream download",
         [](Requests& t) { SendStreamStartShort(t.Job(1), t.st().channel1, CmdStreamDownload); },
         {0x59, 0, 0, 0, 0x05, 0x12, 16, 0}},
        {"block download",
         [](Requests& t) { SendDownloadBlock(t.Job(1), t.st().channel1, 0x104); },
         {0x55, 0x04, 0x01, 0, 0x05, 0x12, 0x00, 0x10}},
        {"download end",
         [](Requests& t) { SendEndRequest(t.st().channel1, CmdDownloadEnd); },
         {0x8A, 'R', 'E', 'S', 'T', 0xA8, 2, 0}},
        {"burn end",
         [](Requests& t) { SendEndRequest(t.st().channel1, CmdBurnEnd); },
         {0x86, 'R', 'E', 'S', 'T', 0xA8, 2, 0}},
        {"erase",
         [](Requests& t) { SendChipOp(t.Job(1), t.st().channel1, CmdChipOp, OpErase); },
         {0x93, 0x03, 0, 0, 0x05, 0x12, 48, 0}},
        {"verify",
         [](Requests& t) { SendChipOp(t.Job(1), t.st().channel1, CmdChipOp, OpVerify); },
         {0x93, 0x33, 0, 0, 0x05, 0x12, 48, 0}},
        {"blank check",
         [](Requests& t) { SendChipOp(t.Job(1), t.st().channel1, CmdChipOp, OpBlankCheck); },
         {0x93, 0x35, 0, 0, 0x05, 0x12, 48, 0}},
        {"read id",
         [](Requests& t) { SendChipOp(t.Job(1), t.st().channel1, CmdChipOp, OpReadId); },
         {0x93, 0x60, 0, 0, 0x05, 0x12, 48, 0}},
        {"read block",
         [](Requests& t) { SendChipOp(t.Job(1), t.st().channel1, CmdReadBlock, 8); },
         {0x9B, 8, 0, 0, 0x05, 0x12, 48, 0}},
        {"program block",
         [](Requests& t) { SendProgramBlock(t.Job(1), t.st().channel1, 12); },
         {0x95, 12, 0, 0, 0x05, 0x12, 0x30, 0x10}},
        {"stream program",
         [](Requests& t) { SendStreamStart(t.Job(1), t.st().channel1, CmdStreamProgram); },
         {0x96, 0, 0, 0x20, 0x05, 0x12, 64, 0}},
        {"stream read",
         [](Requests& t) { SendStreamStart(t.Job(1), t.st().channel1, CmdStreamRead); },
         {0x9A, 0, 0, 0x20, 0x05, 0x12, 64, 0}},
        {"write address",
         [](Requests& t) {
             SendWriteAddress(t.Job(1), 0x0010, {0x41, 0x42, 0x43});
         },
         {0x93, 0xA9, 0, 0, 0x05, 0x12, 55, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.port1.written.clear();
        c.send(*this);
        const auto packets = Sent(1);
        ASSERT_EQ(packets.size(), 1u);
        const Bytes& p = packets[0];
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), c.header);
        ExpectGoodCrc(p);
        // One write per request, closed by the five-byte trailer.
        ASSERT_GE(rig.port1.written.size(), 6u);
        EXPECT_EQ(Bytes(rig.port1.written.end() - 6, rig.port1.written.end()),
                  Bytes({0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

TEST_F(Requests, ChipOpIsHeaderSettingsAndCrcExactly) {
    SendChipOp(Job(2), st().channel2, CmdChipOp, OpVerify);
    Bytes expected = Concat({{0x93, 0x33, 0, 0, 0x05, 0x12, 48, 0}, ExpectedSettings()});
    const uint16_t crc = PacketCrc(expected.data(), 0, 55);
    expected.push_back(static_cast<uint8_t>(crc));
    expected.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(rig.port2.written, Frame(expected));
    EXPECT_TRUE(rig.port1.written.empty());
}

TEST_F(Requests, EndRequestIsTwelveFixedBytes) {
    SendEndRequest(st().channel1, CmdDownloadEnd);
    Bytes expected = {0x8A, 0x52, 0x45, 0x53, 0x54, 0xA8, 0x02, 0x00, 0x00, 0x00};
    const uint16_t crc = PacketCrc(expected.data(), 0, 9);
    expected.push_back(static_cast<uint8_t>(crc));
    expected.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(Sent(1), std::vector<Bytes>{expected});
}

TEST_F(Requests, ShortStreamStartBlockCountAndChannelConstant) {
    struct Case {
        uint32_t sizeKiB;
        uint16_t blocks;
    };
    for (const Case c : {Case{100, 2}, Case{128, 2}, Case{0, 0}, Case{65, 2}, Case{131072, 2048}}) {
        SCOPED_TRACE(c.sizeKiB);
        st().chip.SizeKiB = c.sizeKiB;
        rig.port1.written.clear();
        rig.port2.written.clear();
        SendStreamStartShort(Job(1), st().channel1, CmdStreamProgram);
        SendStreamStartShort(Job(2), st().channel2, CmdStreamProgram);
        const Bytes p1 = Sent(1).at(0), p2 = Sent(2).at(0);
        EXPECT_EQ(p1[0], 0x96);
        Bytes payload1(p1.begin() + 8, p1.end() - 2), payload2(p2.begin() + 8, p2.end() - 2);
        Bytes want(16, 0);
        PutU16(want.data(), c.blocks);
        want[6] = 0x20;
        want[7] = 0x49;
        EXPECT_EQ(payload1, want);
        want[6] = 0xC0;
        want[7] = 0x30;
        EXPECT_EQ(payload2, want);
    }
    // Channel 2's constant holds a 0xC0, which goes out escaped.
    const Bytes& wire = rig.port2.written;
    const Bytes plain1 = {0x20, 0x49}, escaped2 = {0xDB, 0xDC, 0x30};
    EXPECT_NE(std::search(wire.begin(), wire.end(), escaped2.begin(), escaped2.end()), wire.end());
    EXPECT_NE(std::search(rig.port1.written.begin(), rig.port1.written.end(), plain1.begin(), plain1.end()),
              rig.port1.written.end());
}

TEST_F(Requests, StreamStartCarriesSettingsAndTheSizeInBytes) {
    st().chip.SizeKiB = 2048;
    SendStreamStart(Job(1), st().channel1, CmdStreamRead);
    const Bytes p = Sent(1).at(0);
    ASSERT_EQ(p.size(), 74u);
    Bytes settings = ExpectedSettings();
    settings[20] = 0x00; // SizeKiB 2048, low 16 bits
    settings[21] = 0x08;
    EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 56), settings);
    EXPECT_EQ(GetU32(p.data() + 56), 2048u * 1024u);
    EXPECT_EQ(Bytes(p.begin() + 60, p.begin() + 72), Bytes(12, 0));
}

TEST_F(Requests, ProgramBlockDataOrdinaryAndPaged) {
    SendProgramBlock(Job(1), st().channel1, 4);
    Bytes p = Sent(1).at(0);
    ASSERT_EQ(p.size(), 4154u);
    EXPECT_TRUE(std::equal(p.begin() + 56, p.begin() + 56 + 4096, st().buffer.data() + 4096));

    // 528-byte pages: each 512-byte page with its 16 spare bytes from the spare area.
    st().chip.FamilyCode = PagedFlashFamily;
    rig.port1.written.clear();
    SendProgramBlock(Job(1), st().channel1, 4);
    p = Sent(1).at(0);
    ASSERT_EQ(p.size(), 4282u);
    EXPECT_EQ(GetU16(p.data() + 6), 4272);
    const uint8_t* data = p.data() + 56;
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(std::equal(data + k * 528, data + k * 528 + 512, st().buffer.data() + 4096 + k * 512));
        EXPECT_TRUE(
            std::equal(data + k * 528 + 512, data + k * 528 + 528, st().buffer.data() + 0x200080 + k * 16));
    }
}

TEST_F(Requests, DownloadBlockIsFourKiBOfTheImage) {
    SendDownloadBlock(Job(2), st().channel2, 8);
    const Bytes p = Sent(2).at(0);
    ASSERT_EQ(p.size(), 4106u);
    EXPECT_TRUE(std::equal(p.begin() + 8, p.end() - 2, st().buffer.data() + 8192));
}

TEST_F(Requests, BlocksNearTheEndOfTheImageReadErasedBytesBeyondIt) {
    const uint32_t last = (DataBufferSize - 1) / 1024; // the image ends one byte into this KiB
    st().buffer[DataBufferSize - 1] = 0x12;
    SendDownloadBlock(Job(1), st().channel1, last);
    const Bytes p = Sent(1).at(0);
    EXPECT_EQ(p[8], 0x12);
    EXPECT_EQ(Bytes(p.begin() + 9, p.end() - 2), Bytes(4095, 0xFF));
}

TEST_F(Requests, StreamBlockIsTwoRawHalvesAndSetsBlockSum) {
    st().channel1.ProgressCount = 64;
    SendStreamBlock(Job(1), st().channel1);
    const Bytes& w = rig.port1.written;
    ASSERT_EQ(w.size(), 65536u);
    EXPECT_TRUE(std::equal(w.begin(), w.end(), st().buffer.data() + 65536));
    EXPECT_EQ(st().channel1.BlockSum, AccSum32(st().buffer.data(), 65536, 131071));
    EXPECT_EQ(st().channel1.ProgressCount, 64u); // advanced only by the answer
}

TEST_F(Requests, StreamChunkAdvancesThirtyTwoKiB) {
    st().channel2.ProgressCount = 32;
    SendStreamChunk(Job(2), st().channel2);
    SendStreamChunk(Job(2), st().channel2);
    const Bytes& w = rig.port2.written;
    ASSERT_EQ(w.size(), 65536u);
    EXPECT_TRUE(std::equal(w.begin(), w.end(), st().buffer.data() + 32768));
    EXPECT_EQ(st().channel2.ProgressCount, 96u);
}

TEST_F(Requests, WriteAddressGoesToChannelOneOnly) {
    EXPECT_TRUE(SendWriteAddress(Job(1), 0x1234, {0x41, 0x42, 0x43}));
    EXPECT_TRUE(rig.port2.written.empty());
    const Bytes p = Sent(1).at(0);
    ASSERT_EQ(p.size(), 65u);
    EXPECT_EQ(Bytes(p.begin() + 56, p.end() - 2), Bytes({0x34, 0x12, 3, 0, 0x41, 0x42, 0x43}));
    rig.port1.written.clear();
    EXPECT_FALSE(SendWriteAddress(Job(1), 0, {}));
    EXPECT_FALSE(SendWriteAddress(Job(1), 0, Bytes(5000, 1)));
    EXPECT_TRUE(rig.port1.written.empty());
}

TEST_F(Requests, IdentifyQueryIsWrittenRaw) {
    SendIdentifyQuery(st().channel2);
    EXPECT_EQ(rig.port2.written, Bytes({0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Requests, ClosedPortDropsTheRequest) {
    rig.port1.open = false;
    SendChipOp(Job(1), st().channel1, CmdChipOp, OpErase);
    EXPECT_TRUE(rig.port1.written.empty());
}

} // namespace
} // namespace tqv::test
