// Collecting the panel's settings and the configuration payload built from them.

#include "link_fixture.h"

#include "core/errors.h"
#include "link/requests.h"
#include "sim/sim_programmer.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

// CollectConfig reads the panel and chip of the rig's station and writes into its config. The
// accessors return references into that one station, so what a test sets stays in force for the
// next Run.
class Collect : public ::testing::Test {
protected:
    void SetUp() override {
        st().chip.FamilyCode = 0x05;
        st().chip.SizeKiB = 64;
    }
    Station& st() { return rig.st(); }
    Panel& panel() { return st().panel; }
    ProgramConfig& cfg() { return st().config; }
    void Run() { CollectConfig(st().linkCtx); }
    LinkRig rig;
};

// Program and verify count when they are off: the defaults with both on give 0x00, and program off
// alone gives 0x84. The second case adds up as 0x01 for erase, 0x02 for blank check, 0x84 for no
// program and 0x08 for no verify, together 0x8F.
TEST_F(Collect, OperationFlagsFromTheBurnBoxes) {
    struct Case {
        bool blank, erase, prog, verify, quad;
        uint8_t family;
        uint8_t expected;
    };
    const Case cases[] = {
        {false, false, true, true, false, 0x05, 0x00}, // the defaults
        {true, true, false, false, false, 0x05, 0x8F},
        {false, false, false, true, false, 0x05, 0x84},
        {false, false, true, false, true, 0x05, 0x18},
        {true, true, false, false, false, 0xD0, 0x00}, // only the write protection counts
    };
    // The cases share one config, so going from 0x8F to 0x84 also shows that a collection clears
    // the bits of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.expected));
        st().chip.FamilyCode = c.family;
        panel().EnBlankChk.checked = c.blank;
        panel().EnEraseChk.checked = c.erase;
        panel().EnProgChk.checked = c.prog;
        panel().EnVerifyChk.checked = c.verify;
        panel().CheckBoxQE.checked = c.quad;
        Run();
        EXPECT_EQ(cfg().OperationFlags, c.expected);
    }
    // A 0xD0 part after a collection that set other bits keeps only 0x80.
    st().chip.FamilyCode = 0x05;
    // Program and verify are still off from the last case, so this collection leaves 0x8F behind
    // for the 0xD0 part to clear.
    panel().EnEraseChk.checked = panel().EnBlankChk.checked = true;
    Run();
    st().chip.FamilyCode = 0xD0;
    panel().CheckBoxWRP.checked = true;
    Run();
    EXPECT_EQ(cfg().OperationFlags, 0x80);
}

TEST_F(Collect, OptionFlagsKeepThePagedBitAndRebuildTheRest) {
    st().config.OptionFlags = 0x20 | 0x05; // the chip choice's 0x20, stale voltage bits
    cfg().OptionFlags = 0xFF;
    panel().RadioGpVolt.index = 1; // 5.0V
    panel().SNOrderChk.checked = true;
    panel().ChkBoxNotBLK.checked = true;
    st().chip.Series45Flag = true;
    Run();
    // The config held 0xFF before the collection. Bits 0x02, 0x04 and 0x08 are gone and 0x20
    // survived, which gives 0xF1.
    EXPECT_EQ(cfg().OptionFlags, 0x20 | 0x01 | 0x10 | 0x40 | 0x80);
    // Starting from zero, bit 0x20 must stay clear: the collection preserves it but doesn't set
    // it.
    st().config.OptionFlags = 0;
    panel().RadioGpVolt.index = 0;
    panel().SNOrderChk.checked = panel().ChkBoxNotBLK.checked = false;
    st().chip.Series45Flag = false;
    Run();
    EXPECT_EQ(cfg().OptionFlags, 0);
}

// The power-on time is divided by 10 and the two chip times by 5, without rounding up: 2000
// becomes 200, 1500 becomes 300 and 333 becomes 66.
TEST_F(Collect, TimesAndCodes) {
    panel().SpinEditPTM.value = 2000;
    panel().SpinEditIn.value = 1500;
    panel().SpinEditOut.value = 333;
    panel().CheckBoxAut.checked = true;
    panel().ChkBoxNumb.checked = true;
    panel().SpinEditNumb.value = 1000000;
    // Both counters start at a value other than zero, so that the zeros below can only come from
    // the collection.
    st().channel1.ProgressCount = st().channel2.ProgressCount = 40;
    Run();
    EXPECT_EQ(cfg().PowerOnTime, 200);
    EXPECT_EQ(cfg().ChipInTime, 300);
    EXPECT_EQ(cfg().ChipOffTime, 66);
    EXPECT_EQ(cfg().AutoDetectCode, 15);
    EXPECT_EQ(cfg().LimitEnableCode, 15);
    EXPECT_EQ(cfg().LimitCount, 1000000u);
    EXPECT_EQ(cfg().FlashClass, 1);
    EXPECT_EQ(st().channel1.ProgressCount, 0u);
    EXPECT_EQ(st().channel2.ProgressCount, 0u);
    st().chip.FamilyCode = 0xA0;
    panel().CheckBoxAut.checked = panel().ChkBoxNumb.checked = false;
    Run();
    EXPECT_EQ(cfg().FlashClass, 0);
    EXPECT_EQ(cfg().AutoDetectCode, 0);
    EXPECT_EQ(cfg().LimitEnableCode, 0);
}

// With the box off, the serial number is sent as 0 and the address as 0xFFFFFFFF, even though both
// edits hold valid numbers. Checking the box and collecting again picks up the same texts.
TEST_F(Collect, SerialNumbersOffSendNoAddressWhateverTheBoxesHold) {
    panel().SNEdit.text = "0x12345678";
    panel().AddrEdit.text = "0x100";
    panel().GainEdit.text = "0x1FF03";
    Run();
    EXPECT_EQ(cfg().SnEnableCode, 0);
    EXPECT_EQ(cfg().SnInitial, 0u);
    EXPECT_EQ(cfg().SnAddress, 0xFFFFFFFFu);
    EXPECT_EQ(cfg().SnGain, 0xFF03); // cut to 16 bits, collected in any case
    EXPECT_EQ(cfg().SnLength, 4);
    panel().CheckBoxSN.checked = true;
    Run();
    EXPECT_EQ(cfg().SnEnableCode, 15);
    EXPECT_EQ(cfg().SnInitial, 0x12345678u);
    EXPECT_EQ(cfg().SnAddress, 0x100u);
}

// The fields are read in a fixed order and those before the bad one keep their new values. Each
// step below repairs the last bad text and spoils a later one, so the throw moves on through the
// collection.
TEST_F(Collect, InvalidNumberStopsTheCollectionWhereItStands) {
    panel().GainEdit.text = "0x1G";
    panel().EnEraseChk.checked = true;
    // Caught by hand and not with EXPECT_THROW, because the message has to quote the text that was
    // rejected.
    try {
        Run();
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'0x1G' is not a valid integer value");
    }
    EXPECT_EQ(cfg().OperationFlags, 0x01); // collected before the gain
    panel().GainEdit.text = "3";
    panel().CheckBoxSN.checked = true;
    panel().SNEdit.text = "";
    EXPECT_THROW(Run(), ConversionError);
    EXPECT_EQ(cfg().SnGain, 3);
    panel().SNEdit.text = "1";
    panel().AddrEdit.text = "abc";
    EXPECT_THROW(Run(), ConversionError);
    // An I2C part's device address is composed first.
    st().chip.FamilyCode = 0xA0;
    panel().AddrEdit.text = "0x10";
    panel().EditDevAdrX.text = "";
    EXPECT_THROW(Run(), ConversionError);
}

// Counts upward from value, so a test can tell which draw ended up in which field.
struct ConstRandom : RandomSource {
    uint32_t value = 0;
    uint32_t Next() override { return value++; }
};

// Holds the inputs of BuildConfigPayload with their default values. A test changes the fields it
// is about and then builds the payload for one channel.
class Payload : public ::testing::Test {
protected:
    Bytes Build(int channel) {
        // The fill reaches past the payload to catch an overrun. Inside the payload it makes a
        // byte that was never written read as 0xEE and not as a chance zero.
        Bytes p(ConfigPayloadSize + 8, 0xEE);
        const ConfigPayloadInputs in{chip, cfg, sums, load, devices, channel};
        BuildConfigPayload(p.data(), in, random);
        EXPECT_EQ(Bytes(p.begin() + ConfigPayloadSize, p.end()), Bytes(8, 0xEE)); // nothing past 260
        p.resize(ConfigPayloadSize);
        return p;
    }
    ChipProfile chip;
    ProgramConfig cfg;
    ChecksumState sums;
    LoadState load;
    uint8_t devices = 1;
    test::SeededRandom random;
};

// The seeds vary the filler, the serial number, the channel and the name, whose length of 1 to 20
// passes the 16 bytes of its field.
TEST_F(Payload, InnerCheckValuesHoldForAnyContent) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        random.gen.seed(seed);
        cfg.SnInitial = seed * 0x01020304u;
        chip.ChipName = std::string(seed, 'A' + static_cast<char>(seed));
        const Bytes p = Build(1 + seed % 2);
        EXPECT_EQ(GetU16(p.data() + 256), PacketCrc(p.data(), 0, 255));
        uint32_t sum = 0;
        // The sum runs over 258 bytes and so includes the check value at 256, which therefore has
        // to be written first. The total can reach 258 * 255 = 65790, hence the cut to 16 bits.
        for (size_t i = 0; i < 258; ++i)
            sum += p[i];
        EXPECT_EQ(GetU16(p.data() + 258), sum & 0xFFFF);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), Bytes({'N', 'D', 'R', 'K'}));
        EXPECT_EQ(Bytes(p.begin() + 249, p.begin() + 256), Bytes(7, 0));
        for (size_t i = 148; i <= 248; ++i)
            ASSERT_LT(p[i], 255) << i; // filler never 0xFF
    }
}

// The step is the gain times the number of devices, and channel 2 starts one gain later. With a
// gain of 3 and two devices, channel 1 counts 0x100, 0x106 and channel 2 counts 0x103, 0x109, so
// they don't meet.
TEST_F(Payload, SerialNumberFieldsPerChannel) {
    cfg.SnGain = 3;
    cfg.SnInitial = 0x100;
    cfg.SnAddress = 0xFFF0;
    cfg.SnEnableCode = 15;
    devices = 2;
    const Bytes p1 = Build(1), p2 = Build(2);
    EXPECT_EQ(GetU16(p1.data() + 54), 6);
    EXPECT_EQ(GetU16(p2.data() + 54), 6);
    EXPECT_EQ(GetU32(p1.data() + 60), 0x100u);
    EXPECT_EQ(GetU32(p2.data() + 60), 0x103u);
    EXPECT_EQ(GetU32(p1.data() + 56), 0xFFF0u);
    EXPECT_EQ(p1[52], 15);
    EXPECT_EQ(p1[53], 4);
    cfg.SnGain = 0x100;
    EXPECT_EQ(GetU16(Build(1).data() + 54), 0x0200);
    // 0x8001 * 2 is 0x10002, of which 0x0002 remains.
    cfg.SnGain = 0x8001;
    EXPECT_EQ(GetU16(Build(1).data() + 54), 0x0002); // the step is cut to 16 bits
}

TEST_F(Payload, FieldsAndNames) {
    cfg.LimitEnableCode = 15;
    cfg.PowerOnTime = 200;
    cfg.LimitCount = 0x000F4240;
    cfg.ChipInTime = 300;
    cfg.ChipOffTime = 400;
    sums.ChipAcc32 = 0x11223344;
    load.FileAccSum = 0x55667788;
    // The name field is 16 bytes wide, so the text is cut after "LON" and no terminating zero
    // follows it.
    chip.ChipName = "W25Q128JVSIQ-LONGNAME"; // 21 characters
    Bytes p = Build(1);
    EXPECT_EQ(p[68], 15);
    EXPECT_EQ(p[69], 200);
    EXPECT_EQ(GetU32(p.data() + 70), 1000000u);
    EXPECT_EQ(GetU16(p.data() + 74), 300);
    EXPECT_EQ(GetU16(p.data() + 76), 400);
    EXPECT_EQ(GetU32(p.data() + 78), 0x11223344u);
    EXPECT_EQ(std::string(p.begin() + 84, p.begin() + 100), "W25Q128JVSIQ-LON");
    // An empty name is sent as a question mark followed by zeros. That holds for the file name
    // here and for the chip name further down.
    EXPECT_EQ(Bytes(p.begin() + 100, p.begin() + 148), Concat({{'?'}, Bytes(47, 0)}));
    // ShowFileSum switches the sum at offset 78 from the chip's to the file's.
    sums.ShowFileSum = true;
    chip.ChipName.clear();
    load.DataFileName = "/data/image.bin";
    p = Build(1);
    EXPECT_EQ(GetU32(p.data() + 78), 0x55667788u);
    EXPECT_EQ(Bytes(p.begin() + 84, p.begin() + 100), Concat({{'?'}, Bytes(15, 0)}));
    EXPECT_EQ(std::string(p.begin() + 100, p.begin() + 115), "/data/image.bin");
    EXPECT_EQ(Bytes(p.begin() + 115, p.begin() + 148), Bytes(33, 0));
    // 60 characters are cut to the 48 of the field, again without a terminating zero, so a reader
    // has to go by the width.
    load.DataFileName = std::string(60, 'x');
    p = Build(1);
    EXPECT_EQ(std::string(p.begin() + 100, p.begin() + 148), std::string(48, 'x'));
}

// The settings block starts at offset 4, after the four letters. Its byte 6 takes the first draw
// modulo 255, its word at 10 the second draw modulo 65535: 70001 gives 4466.
TEST_F(Payload, SettingsBlockInsideUsesOneRandomWord) {
    ConstRandom counting;
    counting.value = 70000; // 70000 % 65535 = 4465, % 255 = 130
    Bytes p(ConfigPayloadSize);
    const ConfigPayloadInputs in{chip, cfg, sums, load, devices, 1};
    BuildConfigPayload(p.data(), in, counting);
    EXPECT_EQ(p[4 + 6], 70000 % 255);
    EXPECT_EQ(GetU16(p.data() + 4 + 10), 70001 % 65535);
    EXPECT_EQ(p[4 + 3], 0x20);
}

TEST(ConfigRequest, IsTwoHundredSeventyBytesWithTheLargeFlashArgument) {
    LinkRig rig;
    Station& st = rig.st();
    rig.port1.open = true;
    st.chip.LargeFlash = true;
    SendConfig(st.linkCtx, st.channel1, ConfigArgumentLargeFlash);
    Bytes wire = rig.port1.written, packet(8192);
    size_t len = wire.size(), decoded = 0;
    ASSERT_EQ(DecodeFrame(wire.data(), len, packet.data(), packet.size(), decoded), DecodeOk);
    // The 260 bytes of the payload with 8 bytes of header before them and 2 bytes of check value
    // after.
    ASSERT_EQ(decoded, 270u);
    EXPECT_EQ(CheckPacket(packet.data(), decoded), 0); // a data packet with a good Crc
    EXPECT_EQ(GetU16(packet.data() + 1), 0x0100);
    EXPECT_EQ(packet[3], 0x20);
}

// The block the host builds is the block the programmer reads, field by field: a
// settings value put at the wrong offset or width shows here.
TEST(SettingsBlockWire, BuiltBlockParsesToEveryField) {
    // The wider values have unlike bytes, such as 0x1234 and 0x01020304, so a swapped or shifted
    // byte changes what is read back.
    ChipProfile chip;
    chip.OptionByte = 0x41;
    chip.I2cAddrMode = 0x02;
    chip.FamilyCode = 0xB0;
    chip.VariantCode = 0x07;
    chip.PageSize = 0x1234;
    chip.EraseTime = 0x0BB8;
    chip.ChipSize = 0x01020304;
    chip.SizeKiB = 0x4321;
    chip.DeviceAddress = 0xA6;
    chip.IdByte1 = 0xEF;
    chip.IdByte2 = 0x40;
    chip.StatusBytes = {1, 2, 3, 4, 5, 6, 7, 8};
    chip.EepromProtect = 0x8C;
    ProgramConfig cfg;
    cfg.AutoDetectCode = 15;
    cfg.FlashClass = 0;
    cfg.OperationFlags = 0x8F;
    cfg.OptionFlags = 0x94;
    cfg.ClockCode = 250;
    cfg.SettingsReserved = 0x5A;
    ChecksumState sums;
    sums.ChipCrc16 = 0xBEEF;
    sums.ChipAcc16 = 0xCAFE;
    sums.ChipAcc32 = 0xDEADBEEF;
    SeededRandom random(7);
    uint8_t block[SettingsBlockSize];
    BuildSettingsBlock(block, chip, cfg, sums, random);
    const sim::Settings s = sim::ParseSettings(block);
    EXPECT_EQ(s.OptionByte, 0x41);
    EXPECT_EQ(s.I2cAddrMode, 0x02);
    // The marker comes from neither the chip nor the config: BuildSettingsBlock puts it in itself.
    EXPECT_EQ(s.Marker, 0x20);
    EXPECT_EQ(s.FamilyCode, 0xB0);
    EXPECT_EQ(s.VariantCode, 0x07);
    EXPECT_EQ(s.AutoDetectCode, 15);
    EXPECT_EQ(s.PageSize, 0x1234);
    EXPECT_EQ(s.FlashClass, 0);
    EXPECT_EQ(s.EraseTime, 0x0BB8);
    EXPECT_EQ(s.ChipSize, 0x01020304u);
    EXPECT_EQ(s.SizeKiB, 0x4321);
    EXPECT_EQ(s.DeviceAddress, 0xA6);
    EXPECT_EQ(s.OperationFlags, 0x8F);
    EXPECT_EQ(s.OptionFlags, 0x94);
    EXPECT_EQ(s.ClockCode, 250);
    EXPECT_EQ(s.ChipCrc16, 0xBEEF);
    EXPECT_EQ(s.ChipAcc16, 0xCAFE);
    EXPECT_EQ(s.IdByte1, 0xEF);
    EXPECT_EQ(s.IdByte2, 0x40);
    EXPECT_EQ(s.StatusBytes, chip.StatusBytes);
    EXPECT_EQ(s.EepromProtect, 0x8C);
    EXPECT_EQ(s.SettingsReserved, 0x5A);
    EXPECT_EQ(s.ChipAcc32, 0xDEADBEEFu);
    // The reserved bytes stay zero and the random filler is what the block carries.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[13], 0);
    EXPECT_EQ(block[42], 0);
    EXPECT_EQ(block[43], 0);
    // The filler is random, so it is compared with the block's own bytes and not with a fixed
    // number.
    EXPECT_EQ(s.Filler6, block[6]);
    EXPECT_EQ(s.Filler10, GetU16(block + 10));
    uint8_t again[SettingsBlockSize];
    // The way back covers the whole block, including bytes that no check above names. The array
    // starts uninitialised, so EncodeSettingsBlock has to write the zeros too.
    EncodeSettingsBlock(again, s);
    EXPECT_TRUE(std::equal(block, block + SettingsBlockSize, again));
}

} // namespace
} // namespace tqv::test
