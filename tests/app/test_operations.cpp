// The operations end to end against two in-process simulated programmers: the first
// request of each command, the sequences that follow, the log lines of both editions,
// the gauges and the counters.

#include "app/operations.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tqv::test {
namespace {

using Strings = std::vector<std::string>;

// The read-size dialog confirmed with "chip size", the address-write dialog with
// address and data, as an operator fills them in.
void AnswerDialogs(OpsRig& rig, std::string address = "0x0010", std::string data = "ABC") {
    // The lambda copies address and data, so the script stays valid after this function returns
    // and can answer a dialog opened much later. It picks the form by its dynamic type; a dialog
    // that is neither of the two gets no answer from it.
    rig.dialogs.script = [address, data](ControlSet& w) {
        if (auto* rd = dynamic_cast<RdSetForm*>(&w)) {
            rd->RadioBtnRCP.SetChecked(true);
            rd->BitBtn1.Click();
        } else if (auto* adr = dynamic_cast<SetAdrForm*>(&w)) {
            adr->EditAdr.text = address;
            adr->EditData.text = data;
            adr->BitBtn1.Click();
        }
    };
}

// Connected, chip chosen, image loaded, the log and the wire watched from here on.
struct Prepared {
    // The order matters: the chip is chosen on a connected rig, and Mark comes last so that the
    // log lines and writes caused by the setup stay out of what Texts, Sent and Raw return.
    explicit Prepared(std::string_view chip, Edition e = Edition::English) : rig(e) {
        rig.Connect();
        rig.Choose(chip);
        rig.LoadPattern();
        AnswerDialogs(rig);
        Mark();
    }
    // Remembers positions instead of clearing the log and the taps. A test can call it again after
    // a preparatory operation, as AutoRun does after its download, and from then on sees just what
    // follows.
    void Mark() {
        lines = rig.Lines().size();
        writes1 = rig.tap1.writes.size();
        writes2 = rig.tap2.writes.size();
    }
    // Takes channel 1 or 2. Requests yields the framed requests from the marked write onwards,
    // while Raw counts the unframed stream chunks from the same position, so the two together
    // describe one operation's traffic.
    std::vector<SentRequest> Sent(int ch) const { return rig.Tap(ch).Requests(ch == 1 ? writes1 : writes2); }
    size_t Raw(int ch) const { return rig.Tap(ch).RawChunks(ch == 1 ? writes1 : writes2); }
    // The operation's lines: the protection line that collecting the settings writes
    // belongs to the chip settings, not to the operation.
    Strings Texts() const {
        // Starts from the marked line, then drops lines by prefix: rfind with position 0 can match
        // nowhere but at the start, so a line that merely mentions the words further on is kept.
        Strings got = rig.Texts(lines);
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const std::string& l) { return l.rfind("Protected Setting", 0) == 0; }),
                  got.end());
        return got;
    }
    OpsRig rig;
    size_t lines = 0, writes1 = 0, writes2 = 0;
};

TEST(Operations, AutoOnSmallFlashBothChannels) {
    OpsRig rig;
    rig.Connect();
    ASSERT_TRUE(rig.station.channel1.Connected);
    ASSERT_TRUE(rig.station.channel2.Connected);
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    // With the box checked the run erases before it writes. It has to be set before the click,
    // because the click itself sends the first request.
    rig.station.panel.EnEraseChk.checked = true;
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    EXPECT_TRUE(rig.HasLine("C1: Operation Success!"));
    EXPECT_TRUE(rig.HasLine("C2: Operation Success!"));
    // One chip per channel, counted once though the programmer reported on programming
    // and on verification and the host saw the verification succeed.
    EXPECT_EQ(rig.station.link.OkTotal, 2);
    // A stride of 4093 is just under 4096, so each 4 KiB block is sampled at least once, and the
    // position inside the block moves back by 3 each time: 0, then 4093, then 4090 in the second
    // block. A missing or misplaced block shows up without comparing all 512 KiB.
    for (auto* s : {&rig.sim1, &rig.sim2})
        for (uint32_t i = 0; i < rig.station.chip.ChipSize; i += 4093) {
            uint8_t b = 0;
            s->Chip().Read(i, &b, 1);
            ASSERT_EQ(b, rig.station.buffer[i]) << i;
        }
}

TEST(Operations, AutoOnLargeFlashStreams) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x32xx");
    rig.LoadPattern();
    // The short stream start of Auto carries no settings: the programmer has them from
    // the download.
    rig.station.panel.SpdBtnDownLoad.Click();
    rig.RunUntilIdle();
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    EXPECT_TRUE(rig.HasLine("C1: Operation Success!"));
    EXPECT_TRUE(rig.HasLine("C2: Operation Success!"));
    // GoogleTest evaluates the streamed message just when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(rig.ui.boxes.empty()) << rig.ui.boxes.front().text;
    // Compares each of the 4,194,304 bytes, since a streamed transfer could lose data anywhere.
    // ASSERT ends the test at the first difference; EXPECT would print a failure for every wrong
    // byte.
    for (uint32_t i = 0; i < rig.station.chip.ChipSize; i += 1) {
        uint8_t b = 0;
        rig.sim1.Chip().Read(i, &b, 1);
        ASSERT_EQ(b, rig.station.buffer[i]) << i;
    }
}

// What a request tells the programmer, without the random filler: its header, and the
// settings block it carries with the configuration's names, or the rest of its payload.
std::vector<uint8_t> Meaning(const SentRequest& r) {
    // The header is kept whole, so code, argument, qualifier and chip codes all take part in the
    // comparison.
    std::vector<uint8_t> m(r.packet.begin(), r.packet.begin() + PacketHeaderSize);
    const uint8_t* pay = r.packet.data() + PacketHeaderSize;
    // The configuration request has its settings block further into the payload; the other
    // requests that carry one have it at the very start.
    const size_t at = r.code == CmdConfig ? ConfigSettingsOffset : 0;
    // Two kinds of request must not be parsed as settings: payloads too short to hold the block,
    // such as the 16-byte stream start, and the download blocks, which are long enough but hold
    // image data from their first byte.
    if (r.payloadLength >= at + SettingsBlockSize && r.code != CmdBlockDownload) {
        SettingsBlock s = ParseSettingsBlock(pay + at);
        // Zeroing the two filler fields and encoding the block again makes requests with equal
        // settings byte for byte equal, whatever filler each was sent with.
        s.Filler6 = 0;
        s.Filler10 = 0;
        std::vector<uint8_t> block(SettingsBlockSize);
        EncodeSettingsBlock(block.data(), s);
        m.insert(m.end(), block.begin(), block.end());
        // Of a configuration request just the settings and the bytes from the name offset up to
        // 148 are compared; the rest of its 260-byte payload is left out. For other requests
        // whatever follows the settings is kept, such as the 4096 image bytes of a program block.
        if (r.code == CmdConfig)
            m.insert(m.end(), pay + ConfigChipNameOffset, pay + 148); // chip and file names
        else
            m.insert(m.end(), pay + SettingsBlockSize, pay + r.payloadLength);
    } else {
        m.insert(m.end(), pay, pay + r.payloadLength);
    }
    return m;
}

// The download and Auto of a chip with an image of its size; the requests each channel
// was sent for them.
std::array<std::vector<std::vector<uint8_t>>, 2> DownloadAndAuto(OpsRig& rig, const char* chip,
                                                                 uint8_t seed) {
    // Choosing and loading come before the positions are taken, so any traffic they cause is not
    // part of the result. The seed decides the image, which lets a second run be told from the
    // first.
    rig.Choose(chip);
    rig.LoadPattern(0, seed);
    const size_t from[] = {rig.tap1.writes.size(), rig.tap2.writes.size()};
    rig.station.panel.SpdBtnDownLoad.Click();
    // The download must be finished before Auto is clicked: Auto may rely on the settings the
    // programmer received with it.
    rig.RunUntilIdle();
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    std::array<std::vector<std::vector<uint8_t>>, 2> sent;
    // Channels count from 1 and the arrays from 0, hence the index ch - 1. The positions taken
    // above leave out the requests of earlier operations.
    for (int ch : {1, 2})
        for (const SentRequest& r : rig.Tap(ch).Requests(from[ch - 1]))
            sent[ch - 1].push_back(Meaning(r));
    return sent;
}

// The operator burns one chip type, changes to another of the same family and code that
// differs only in size, and burns that one with another image, without erasing: the
// download names the new chip, so the programmer starts from the new, erased chip and
// not from what the last one was left holding. Both directions, in one station as the
// window runs them; and the station asks for the second chip exactly what a station
// that never saw the first one asks.
TEST(Operations, AutoOnAnotherSizeOfTheSameFamilyAfterAFirstBurn) {
    // Growing and shrinking are both tried, because leftovers of the first chip could show
    // differently: beyond the old end when the size grows, or in a stale size when it shrinks.
    const std::pair<const char*, const char*> changes[] = {
        {"KH25U0839F", "KH25U1639F"}, // 1 MiB, then 2 MiB
        {"KH25U1639F", "KH25U0839F"},
    };
    // Each direction gets a new rig, so the second pair does not start from the state the first
    // pair left behind.
    for (const auto& [first, second] : changes) {
        SCOPED_TRACE(std::string(first) + " then " + second);
        OpsRig rig;
        rig.Connect();
        DownloadAndAuto(rig, first, 1);
        // Taken after the first burn, so the success lines counted below belong to the second chip
        // alone.
        const size_t lines = rig.Lines().size();
        // A different seed gives the second chip a different image; data left from the first burn
        // would therefore fail ChipHoldsImage.
        const auto sent = DownloadAndAuto(rig, second, 0x5A);
        EXPECT_TRUE(rig.ui.boxes.empty()) << rig.ui.boxes.front().text;
        const std::vector<std::string> texts = rig.Texts(lines);
        for (int ch : {1, 2}) {
            const std::string success = "C" + std::to_string(ch) + ": Operation Success!";
            EXPECT_EQ(std::count(texts.begin(), texts.end(), success), 2) << "download and Auto";
            EXPECT_TRUE(rig.ChipHoldsImage(ch, 0, rig.station.chip.ChipSize)) << ch;
        }
        // The total runs on across both chips: two Auto runs on two channels make 4. The two
        // downloads add nothing.
        EXPECT_EQ(rig.station.link.OkTotal, 4);
        EXPECT_EQ(rig.station.link.NgTotal, 0);

        OpsRig fresh;
        fresh.Connect();
        const auto freshSent = DownloadAndAuto(fresh, second, 0x5A);
        // Guards the comparison below: two empty lists would be equal and prove nothing.
        ASSERT_FALSE(freshSent[0].empty());
        EXPECT_EQ(sent, freshSent);
    }
}

// ---- the first request of every command ----------------------------------------------

struct FirstRequest {
    const char* name;
    const char* chip;
    // A pointer to a member of Panel, so that one test body can click whichever button the row
    // names. It is applied to the rig's own panel with the .* operator.
    Button Panel::*button;
    bool erase; // EnEraseChk
    // False for the commands that run on channel 1 alone; the test then requires that channel 2 is
    // sent nothing and stays idle.
    bool bothChannels;
    uint8_t code;
    // Its meaning depends on the code: for CmdChipOp it is the operation, such as OpErase, and for
    // the block commands the block's start in KiB, which is 0 in a first request.
    uint16_t argument;
    uint8_t qualifier;
    uint16_t payloadLength;
    ChannelState state;
    int32_t ticks;       // the allowance armed before the request left
    const char* english; // the start line, %d for the channel
    const char* chinese;
};

// Replaces the first %d and returns a text without one unchanged. Rows whose line has a fixed
// \"Chip 1\" therefore go through the same path as the others.
std::string WithChannel(const char* format, int ch) {
    std::string s = format;
    const size_t at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(ch));
    return s;
}

class FirstRequestOf : public ::testing::TestWithParam<FirstRequest> {};

TEST_P(FirstRequestOf, IsSentAfterTheChannelStateIsSet) {
    const FirstRequest& c = GetParam();
    for (Edition e : {Edition::English, Edition::Chinese}) {
        // A new rig for each edition, so the start line is counted in a fresh log and the channels
        // begin idle.
        Prepared p(c.chip, e);
        OpsRig& rig = p.rig;
        rig.station.panel.EnEraseChk.checked = c.erase;
        (rig.station.panel.*c.button).Click();
        // The simulation is not run between the click and these checks, so what is seen here is
        // what the click itself sent.
        for (int ch : {1, 2}) {
            SCOPED_TRACE(ch);
            const auto sent = p.Sent(ch);
            // The check on channel 2 has to come before the ASSERT below, which would otherwise
            // end the test for a channel that is rightly silent.
            if (ch == 2 && !c.bothChannels) {
                EXPECT_TRUE(sent.empty()) << "channel-1 commands never reach channel 2";
                EXPECT_FALSE(rig.Channel(2).Busy);
                continue;
            }
            ASSERT_FALSE(sent.empty());
            const SentRequest& r = sent.front();
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.argument, c.argument);
            EXPECT_EQ(r.qualifier, c.qualifier);
            EXPECT_EQ(r.payloadLength, c.payloadLength);
            // Bytes 4 and 5 of the header carry the chip's family and variant codes. They are
            // compared with the chosen chip, so the table needs no columns for them.
            EXPECT_EQ(r.packet[4], rig.station.chip.FamilyCode);
            EXPECT_EQ(r.packet[5], rig.station.chip.VariantCode);
            // State, busy flag and allowance come from the recorded request and not from the
            // channel as it is now. A request sent before the state was set would fail here even
            // if the state were right a moment later.
            EXPECT_EQ(r.state, c.state);
            EXPECT_TRUE(r.busy);
            EXPECT_EQ(r.timeoutTicks, c.ticks);
            const std::string start = WithChannel(e == Edition::English ? c.english : c.chinese, ch);
            EXPECT_EQ(rig.CountLines(start), 1u) << start;
        }
    }
}

// In the table the wide qualifier goes with the configuration request, the stream read and the
// long 64-byte stream start; the other requests, the short stream start among them, are plain.
constexpr uint8_t Q0 = QualifierPlain, Q20 = QualifierWide;
// Rows are filled by position, so a new field in FirstRequest has to be added at the same place in
// each row. The allowances use integer division: 512 / 5 + 500 is 602 for the blank check, 512 / 3
// + 500 is 670 for the small verification, and the large one's 1865 is 4096 / 3 + 500.
const FirstRequest kFirstRequests[] = {
    {"DownloadSmall", "W25x40xx", &Panel::SpdBtnDownLoad, false, true, CmdConfig, 0, Q20, 260, StConfig, 500,
     "Programmer %d: Download Data......", "编程器 %d ：下载数据......"},
    {"DownloadLarge", "W25x32xx", &Panel::SpdBtnDownLoad, false, true, CmdConfig, 0x0100, Q20, 260, StConfig,
     500, "Programmer %d: Download Data......", "编程器 %d ：下载数据......"},
    // EraseTime 400 and 1000: allowances of 5 ticks per unit.
    {"AutoEraseFirst", "W25x40xx", &Panel::SpdBtnAutoP, true, true, CmdChipOp, OpErase, Q0, 48, StErase, 2000,
     "Chip %d : Auto-Programming,Start to Erase......", "芯片%d : 启动自动编程，擦除芯片......"},
    {"AutoEraseFirstLarge", "W25x32xx", &Panel::SpdBtnAutoP, true, true, CmdChipOp, OpErase, Q0, 48, StErase,
     5000, "Chip %d : Auto-Programming,Start to Erase......", "芯片%d : 启动自动编程，擦除芯片......"},
    {"AutoWriteFirst", "W25x40xx", &Panel::SpdBtnAutoP, false, true, CmdProgramBlock, 0, Q0, 4144,
     StProgramBlock, 500, "Chip %d : Auto-Programming,Start to write......",
     "芯片%d : 启动自动编程，开始数据写入......"},
    // The automatic run's stream start is the short 16-byte layout.
    {"AutoWriteFirstLarge", "W25x32xx", &Panel::SpdBtnAutoP, false, true, CmdStreamProgram, 0, Q0, 16,
     StStreamProgram, 500, "Chip %d : Auto-Programming,Start to write......",
     "芯片%d : 启动自动编程，开始数据写入......"},
    // An I2C EEPROM is written over: no erase even with the box checked.
    {"AutoOnI2cEeprom", "24xx02", &Panel::SpdBtnAutoP, true, true, CmdProgramBlock, 0, Q0, 4144,
     StProgramBlock, 500, "Chip %d : Auto-Programming,Start to write......",
     "芯片%d : 启动自动编程，开始数据写入......"},
    {"BlankCheck", "W25x40xx", &Panel::SpdBtnBlkChk, false, true, CmdChipOp, OpBlankCheck, Q0, 48,
     StBlankCheck, 512 / 5 + 500, "Chip %d : Do Blank Check......", "芯片%d ：开始芯片查空......"},
    {"Erase", "W25x40xx", &Panel::SpdBtnErase, false, true, CmdChipOp, OpErase, Q0, 48, StErase, 2000,
     "Chip %d : Do Erase......", "芯片 %d ：芯片擦除......"},
    {"ProgramSmall", "W25x40xx", &Panel::SpdBtnProg, false, true, CmdProgramBlock, 0, Q0, 4144,
     StProgramBlock, 500, "Chip %d : Do Programming......", "芯片%d ：开始芯片编程......"},
    // The program command's stream start is the long layout with settings and size.
    {"ProgramLarge", "W25x32xx", &Panel::SpdBtnProg, false, true, CmdStreamProgram, 0, Q20, 64,
     StStreamProgram, 500, "Chip %d : Do Programming......", "芯片%d ：开始芯片编程......"},
    {"Verify", "W25x40xx", &Panel::SpdBtnVerify, false, true, CmdChipOp, OpVerify, Q0, 48, StVerify,
     512 / 3 + 500, "Chip %d : Do Verification......", "芯片%d ：执行数据校验......"},
    {"VerifyLarge", "W25x32xx", &Panel::SpdBtnVerify, false, true, CmdChipOp, OpVerify, Q0, 48, StVerify,
     1865, "Chip %d : Do Verification......", "芯片%d ：执行数据校验......"},
    {"ReadSmallFlash", "W25x40xx", &Panel::SpeedButtonRD, false, false, CmdReadBlock, 0, Q0, 48, StReadBlock,
     500, "Chip 1: Read Chip......", "芯片 1：读取芯片数据......"},
    {"ReadLargeFlash", "W25x32xx", &Panel::SpeedButtonRD, false, false, CmdStreamRead, 0, Q20, 64,
     StStreamRead, 500, "Chip 1: Read Chip......", "芯片 1：读取芯片数据......"},
    // The 528-byte-page chip is read block by block however large it is.
    {"ReadPaged", "AT45DB16E", &Panel::SpeedButtonRD, false, false, CmdReadBlock, 0, Q0, 48, StReadBlock, 500,
     "Chip 1: Read Chip......", "芯片 1：读取芯片数据......"},
    {"ReadEeprom", "24xx02", &Panel::SpeedButtonRD, false, false, CmdReadBlock, 0, Q0, 48, StReadBlock, 500,
     "Chip 1: Read Chip......", "芯片 1：读取芯片数据......"},
    {"ReadId", "W25x40xx", &Panel::ReadChipIDandStatus1, false, false, CmdChipOp, OpReadId, Q0, 48, StReadId,
     500, "Chip 1: Read Chip Information......", "芯片 1：读取芯片信息数据......"},
    // "ABC" at 0x0010: the sub-operation's low byte 0xA9, high byte 0, 52 + 3 payload bytes.
    {"AddressWrite", "24xx02", &Panel::AddressWrite1, false, false, CmdChipOp, OpWriteAddress, Q0, 55,
     StWriteAddress, 500, "Chip 1 : Wrtie data to Specific Address......",
     "Chip 1 : Wrtie data to Specific Address......"},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Commands, FirstRequestOf, ::testing::ValuesIn(kFirstRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- whole sequences ------------------------------------------------------------------

// The codes of a channel's framed requests, in order.
std::vector<uint8_t> Codes(const std::vector<SentRequest>& sent) {
    std::vector<uint8_t> out;
    for (const SentRequest& r : sent)
        out.push_back(r.code);
    return out;
}

// A good end: channel idle, gauge full and blue.
void ExpectEndedWell(OpsRig& rig, int ch) {
    // Uses EXPECT throughout, so one call reports every part that is wrong. The gauge is compared
    // with its own maximum, which differs by chip and operation; tests that care about that number
    // check it themselves.
    SCOPED_TRACE(ch);
    EXPECT_FALSE(rig.Channel(ch).Busy);
    EXPECT_FALSE(rig.Channel(ch).Streaming);
    EXPECT_EQ(rig.Channel(ch).StateCode, StIdle);
    EXPECT_EQ(rig.GaugeOf(ch).progress, rig.GaugeOf(ch).maximum);
    EXPECT_EQ(rig.GaugeOf(ch).color, GaugeColor::Blue);
}

TEST(OperationSequences, DownloadOfASmallChipSendsEveryFourKiBBlockThenTheEnd) {
    Prepared p("W25x40xx");
    OpsRig& rig = p.rig;
    rig.station.panel.SpdBtnDownLoad.Click();
    rig.RunUntilIdle();
    for (int ch : {1, 2}) {
        const auto sent = p.Sent(ch);
        // An ASSERT, because the loop below indexes up to sent[128] and would run past the end of
        // a shorter list.
        ASSERT_EQ(sent.size(), 1u + 128u + 1u); // configuration, 512 KiB in 4 KiB, end
        EXPECT_EQ(sent.front().code, CmdConfig);
        for (uint32_t i = 0; i < 128; ++i) {
            const SentRequest& b = sent[1 + i];
            ASSERT_EQ(b.code, CmdBlockDownload);
            // The argument counts in KiB, not in blocks or bytes: block 5 starts at 20 KiB and is
            // sent with 20.
            ASSERT_EQ(b.argument, i * 4);
            ASSERT_EQ(b.state, StBlockDownload);
            // The image bytes follow the header directly, with no settings block before them as in
            // a program block.
            ASSERT_EQ(0, std::memcmp(&b.packet[PacketHeaderSize], rig.station.buffer.data() + i * 4096, 4096))
                << "block " << i;
        }
        // The end request goes out after the operation has ended, with its signature.
        const SentRequest& end = sent.back();
        EXPECT_EQ(end.code, CmdDownloadEnd);
        EXPECT_EQ(end.state, StIdle);
        // The signature starts at packet byte 1, right after the first byte, in the place where
        // other requests have their argument.
        EXPECT_TRUE(std::equal(EndSignature.begin(), EndSignature.end(), end.packet.begin() + 1));
        ExpectEndedWell(rig, ch);
        // The gauge runs in KiB with one step more than the chip's 512, so 513 is full.
        EXPECT_EQ(rig.GaugeOf(ch).maximum, 512 + 1);
        // A small chip is loaded entirely with framed requests; a raw chunk here would mean that
        // the streaming path was taken.
        EXPECT_EQ(p.Raw(ch), 0u);
    }
    // A download is no burn: nothing is counted.
    EXPECT_EQ(rig.station.link.OkTotal, 0);
    EXPECT_EQ(rig.station.link.NgTotal, 0);
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST(OperationSequences, DownloadLogInBothEditions) {
    // The whole log is compared, so order counts too: both start lines come before either result,
    // and an extra line fails the test.
    struct Case {
        Edition edition;
        Strings lines;
    };
    const Case cases[] = {
        {Edition::English,
         {"Programmer 1: Download Data......", "Programmer 2: Download Data......", "C1: Operation Success!",
          "C2: Operation Success!"}},
        {Edition::Chinese,
         {"编程器 1 ：下载数据......", "编程器 2 ：下载数据......", "C1: 操作成功！", "C2: 操作成功！"}},
    };
    for (const Case& c : cases) {
        Prepared p("W25x40xx", c.edition);
        p.rig.station.panel.SpdBtnDownLoad.Click();
        p.rig.RunUntilIdle();
        EXPECT_EQ(p.Texts(), c.lines);
    }
}

TEST(OperationSequences, StreamedDownloadSendsSixtyFourKiBBlocksCheckedBySums) {
    Prepared p("W25x32xx");
    OpsRig& rig = p.rig;
    rig.station.panel.SpdBtnDownLoad.Click();
    rig.RunUntilIdle();
    for (int ch : {1, 2}) {
        SCOPED_TRACE(ch);
        const auto sent = p.Sent(ch);
        // The data itself does not appear among the codes: after the single stream start it
        // travels as raw chunks, which are counted separately below.
        EXPECT_EQ(Codes(sent), (std::vector<uint8_t>{CmdConfig, CmdStreamDownload, CmdDownloadEnd}));
        ASSERT_EQ(sent.size(), 3u);
        // 4096 KiB in 64 blocks; the channel constant tells the programmers apart.
        const SentRequest& start = sent[1];
        EXPECT_EQ(start.payloadLength, 16);
        // The first field of the start is the number of 64 KiB blocks: 4096 KiB / 64 KiB gives 64.
        // At two chunks a block that makes the 128 raw chunks expected below.
        EXPECT_EQ(GetU16(&start.packet[PacketHeaderSize]), 64);
        EXPECT_EQ(GetU16(&start.packet[PacketHeaderSize + 6]), ch == 1 ? 0x4920 : 0x30C0);
        EXPECT_EQ(start.state, StStreamDownload);
        EXPECT_EQ(start.timeoutTicks, 1000);
        EXPECT_EQ(p.Raw(ch), 128u); // each block in two halves
        // Reads back what the simulated programmer stored from the download, not the chip, which a
        // download does not program. The length comes from the chip's size.
        std::vector<uint8_t> got(rig.station.chip.ChipSize);
        rig.Sim(ch).Downloaded().Read(0, got.data(), got.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), rig.station.buffer.data()));
        ExpectEndedWell(rig, ch);
        EXPECT_EQ(
            rig.CountLines(ch == 1 ? "C1: Start Transmitter Data......" : "C2: Start Transmitter Data......"),
            1u);
    }
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST(OperationSequences, AutoLogOfBothChannelsInBothEditions) {
    // One channel's run in the order the simulated programmer reports it: erase,
    // programming with its progress, verification, the burn.
    auto run = [](int n, const Strings& own) {
        // Adds the log's channel prefix and fills in the channel inside the text where there is
        // one: for channel 2, \"Channel %d : OK=1, NG=0.\" becomes \"C2: Channel 2 : OK=1,
        // NG=0.\".
        Strings out;
        for (const std::string& l : own)
            out.push_back("C" + std::to_string(n) + ": " + WithChannel(l.c_str(), n));
        return out;
    };
    // Entries are changed below by index: 2 and 7 are the host's lines and get their Chinese text,
    // 5 and 10 get the ending that differs by channel. Adding or removing a line here shifts those
    // indexes. The remaining lines read the same in both editions.
    const Strings progressEn = {
        "Channel %d : Initial Programming Interface ....", "Channel %d : Do Chip Erasing....",
        "Chip has been Erased, Do Programming......", "Channel %d : Initial Programming Interface ....",
        "Channel %d : Do Main Flash Programming....", "Channel %d : Progrmming Completed : Successed",
        "Channel %d : OK=1, NG=0.", "Programming Success, do verification......",
        "Channel %d : Initial Programming Interface ....", "Channel %d : Do Main Flash Verification....",
        "Channel %d : Progrmming Completed : Successed",
        // the same chip: its count stays at one
        "Channel %d : OK=1, NG=0."};
    for (Edition e : {Edition::English, Edition::Chinese}) {
        SCOPED_TRACE(e == Edition::English ? "English" : "Chinese");
        Prepared p("W25x40xx", e);
        OpsRig& rig = p.rig;
        rig.station.panel.EnEraseChk.checked = true;
        rig.station.panel.SpdBtnAutoP.Click();
        rig.RunUntilIdle();
        Strings expected = {">---------------------------------------------------------------"};
        const bool en = e == Edition::English;
        // One click starts both channels, so both start lines stand in the log before the first
        // report of either.
        for (int n : {1, 2})
            expected.push_back(WithChannel(en ? "Chip %d : Auto-Programming,Start to Erase......"
                                              : "芯片%d : 启动自动编程，擦除芯片......",
                                           n));
        // The expected order has channel 1's whole report before channel 2's. That is how the
        // simulated run delivers them, and the comparison below depends on it.
        for (int n : {1, 2}) {
            // A copy for each channel, so the endings and translations applied here do not carry
            // over to the next one.
            Strings own = progressEn;
            if (!en) {
                own[2] = "芯片擦除成功，开始编程......";
                own[7] = "芯片编程完成，执行校验......";
            }
            // Channel 1 writes "Successed !", channel 2 "Successed!".
            for (size_t i : {5u, 10u})
                own[i] += n == 1 ? " !" : "!";
            own.push_back(en ? "Operation Success!" : "操作成功！");
            for (std::string& l : run(n, own))
                expected.push_back(l);
        }
        EXPECT_EQ(p.Texts(), expected);
        // Two completion reports and one burn per channel, one chip each; panel 2 shows
        // the burn text.
        EXPECT_EQ(rig.station.link.OkTotal, 2);
        EXPECT_EQ(rig.station.link.NgTotal, 0);
        EXPECT_EQ(rig.StatusPanel(2), en ? "Burn OK, Total: 2" : "烧写OK总数: 2");
        for (int ch : {1, 2}) {
            EXPECT_EQ(rig.Channel(ch).OkCount, 1);
            EXPECT_EQ(rig.Channel(ch).NgCount, 0);
            ExpectEndedWell(rig, ch);
            // Looks at the last framed request alone: a run that stopped after verification would
            // end in CmdChipOp instead. The full order of codes is checked by AutoRun.
            const std::vector<uint8_t> codes = Codes(p.Sent(ch));
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(codes.back(), CmdBurnEnd);
        }
    }
}

struct AutoCase {
    const char* name;
    const char* chip;
    bool erase;
    std::vector<uint8_t> codes; // the framed requests of one channel, runs of blocks as one
    // Zero where the image goes out in framed blocks. A 4 MiB chip needs 64 blocks of 64 KiB in
    // two halves each, which is 128.
    size_t rawChunks;
};

class AutoRun : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoRun, ChainsToVerificationAndBurnEnd) {
    const AutoCase& c = GetParam();
    Prepared p(c.chip);
    OpsRig& rig = p.rig;
    rig.station.panel.EnEraseChk.checked = c.erase;
    // The short stream start carries no settings: a download gives them to the programmer
    // first, as an operator does before the first run.
    if (rig.station.chip.LargeFlash && !c.erase) {
        rig.station.panel.SpdBtnDownLoad.Click();
        rig.RunUntilIdle();
        // Marks again so that the preparatory download's configuration, stream and chunks do not
        // count towards the run under test.
        p.Mark();
    }
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    for (int ch : {1, 2}) {
        SCOPED_TRACE(ch);
        std::vector<uint8_t> codes = Codes(p.Sent(ch));
        // Just neighbours that are equal are merged: 128 program blocks become one entry, while
        // the erase and the verification, both CmdChipOp, stay apart because the programming lies
        // between them.
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(p.Raw(ch), c.rawChunks);
        EXPECT_TRUE(rig.ChipHoldsImage(ch, 0, rig.station.chip.ChipSize));
        ExpectEndedWell(rig, ch);
        // Still one after a preparatory download, since a download is not counted, and one
        // although programming and verification both report.
        EXPECT_EQ(rig.Channel(ch).OkCount, 1);
    }
    EXPECT_EQ(rig.station.link.OkTotal, 2);
    EXPECT_EQ(rig.StatusPanel(2), "Burn OK, Total: 2");
    EXPECT_TRUE(rig.ui.boxes.empty());
}

// With erasing, the first CmdChipOp is the erase and the second the verification; without it the
// single CmdChipOp is the verification.
const AutoCase kAutoCases[] = {
    {"SmallEraseFirst", "W25x40xx", true, {CmdChipOp, CmdProgramBlock, CmdChipOp, CmdBurnEnd}, 0},
    {"SmallWriteFirst", "W25x40xx", false, {CmdProgramBlock, CmdChipOp, CmdBurnEnd}, 0},
    {"LargeEraseFirst", "W25x32xx", true, {CmdChipOp, CmdStreamProgram, CmdChipOp, CmdBurnEnd}, 128},
    {"LargeWriteFirst", "W25x32xx", false, {CmdStreamProgram, CmdChipOp, CmdBurnEnd}, 128},
    {"I2cEepromNeverErases", "24xx02", true, {CmdProgramBlock, CmdChipOp, CmdBurnEnd}, 0},
};

INSTANTIATE_TEST_SUITE_P(Chips, AutoRun, ::testing::ValuesIn(kAutoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OperationSequences, AutoAfterEraseStreamsWithTheLongLayoutAndVerifiesAfterThePump) {
    Prepared p("W25x32xx");
    OpsRig& rig = p.rig;
    rig.station.panel.EnEraseChk.checked = true;
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    const auto sent = p.Sent(1);
    // The four are the erase, the stream start, the verification and the burn end. The chunks
    // between the second and third are not framed and so are missing from this list.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].argument, OpErase);
    // After an erase the stream start has the long layout with the image size in it, unlike the
    // 16-byte start of a run that begins with writing.
    EXPECT_EQ(sent[1].payloadLength, StreamStartSize);
    EXPECT_EQ(sent[1].state, StStreamProgram);
    EXPECT_EQ(GetU32(&sent[1].packet[PacketHeaderSize + StreamSizeOffset]), 4096u * 1024u);
    EXPECT_EQ(sent[2].argument, OpVerify);
    EXPECT_EQ(sent[2].state, StVerify);
    EXPECT_EQ(sent[2].timeoutTicks, 4096 / 3 + 500);
    // The verification request comes after the last raw chunk.
    size_t lastRaw = 0, verifyAt = 0;
    // Walks the tap's own list of writes, because Requests leaves out the raw chunks and so cannot
    // show their order against the verification. A chunk is recognised by its size; of the writes
    // in the verification state the first is kept.
    for (size_t i = p.writes1; i < rig.tap1.writes.size(); ++i) {
        if (rig.tap1.writes[i].bytes.size() == StreamChunkSize) lastRaw = i;
        if (rig.tap1.writes[i].state == StVerify && verifyAt == 0) verifyAt = i;
    }
    EXPECT_GT(verifyAt, lastRaw);
}

TEST(OperationSequences, BlankCheckReportsBlankAndNotBlankAsSuccess) {
    struct Case {
        bool dirty;
        const char* en;
        const char* cn;
    };
    for (const Case& c :
         {Case{false, "Chip is Blank!", "芯片为空！"}, Case{true, "Chip is Not Blank!", "芯片不为空！"}}) {
        for (Edition e : {Edition::English, Edition::Chinese}) {
            sim::SimOptions o;
            // The fault makes the simulated programmer find the chip not blank, so no chip has to
            // be programmed first. Both simulators get the same options and both channels must
            // report the same verdict.
            o.faults.notBlank = c.dirty;
            OpsRig rig(e, o, o);
            rig.Connect();
            rig.Choose("W25x40xx");
            const size_t from = rig.Lines().size();
            rig.station.panel.SpdBtnBlkChk.Click();
            rig.RunUntilIdle();
            const bool en = e == Edition::English;
            const Strings got = rig.Texts(from);
            for (int ch : {1, 2}) {
                SCOPED_TRACE(ch);
                const std::string pre = "C" + std::to_string(ch) + ": ";
                // The verdict is looked up first and the line after it must be the success line:
                // the check succeeded as an operation whatever it found out about the chip.
                const auto verdict = std::find(got.begin(), got.end(), pre + (en ? c.en : c.cn));
                ASSERT_NE(verdict, got.end());
                ASSERT_NE(verdict + 1, got.end());
                EXPECT_EQ(*(verdict + 1), pre + (en ? "Operation Success!" : "操作成功！"));
                ExpectEndedWell(rig, ch);
            }
            EXPECT_TRUE(rig.ui.boxes.empty());
            // A chip that is not blank does not count as a failed one.
            EXPECT_EQ(rig.station.link.NgTotal, 0);
        }
    }
}

TEST(OperationSequences, EraseThenBlankCheckFindsTheProgrammedChipBlank) {
    Prepared p("W25x40xx");
    OpsRig& rig = p.rig;
    // Programs first, so that the blank chip found later is the work of the erase and not the
    // state the simulator started in.
    rig.station.panel.SpdBtnProg.Click();
    rig.RunUntilIdle();
    ASSERT_TRUE(rig.ChipHoldsImage(1, 0, rig.station.chip.ChipSize));
    rig.station.panel.SpdBtnErase.Click();
    rig.RunUntilIdle();
    for (int ch : {1, 2}) {
        // Looks into the simulated chip directly; the blank check further down then has to come to
        // the same result through the protocol.
        EXPECT_TRUE(rig.Sim(ch).Chip().Blank());
        ExpectEndedWell(rig, ch);
    }
    const size_t from = rig.Lines().size();
    rig.station.panel.SpdBtnBlkChk.Click();
    rig.RunUntilIdle();
    const Strings got = rig.Texts(from);
    EXPECT_NE(std::find(got.begin(), got.end(), "C1: Chip is Blank!"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "C2: Chip is Blank!"), got.end());
}

TEST(OperationSequences, ProgramCountsItsChipsAndALaterVerifyDoesNotCountThemAgain) {
    Prepared p("W25x40xx");
    OpsRig& rig = p.rig;
    rig.station.panel.SpdBtnProg.Click();
    rig.RunUntilIdle();
    for (int ch : {1, 2}) {
        const auto sent = p.Sent(ch);
        // Exactly the 128 blocks: the program command, unlike Auto, adds neither a verification
        // nor a burn end.
        ASSERT_EQ(sent.size(), 128u);
        for (uint32_t i = 0; i < 128; ++i)
            ASSERT_EQ(sent[i].argument, i * 4);
        EXPECT_TRUE(rig.ChipHoldsImage(ch, 0, rig.station.chip.ChipSize));
        ExpectEndedWell(rig, ch);
    }
    // One completion report per channel, shown as a plain number.
    EXPECT_EQ(rig.station.link.OkTotal, 2);
    // Auto shows \"Burn OK, Total: 2\" for the same total; the text tells the two kinds of run
    // apart.
    EXPECT_EQ(rig.StatusPanel(2), "2");
    rig.station.panel.SpdBtnVerify.Click();
    rig.RunUntilIdle();
    // The verification reports on the same chips: a check, not a burn.
    EXPECT_EQ(rig.station.link.OkTotal, 2);
    EXPECT_EQ(rig.StatusPanel(2), "2");
    EXPECT_EQ(rig.Channel(1).OkCount, 1);
    EXPECT_EQ(rig.Channel(2).OkCount, 1);
    EXPECT_EQ(rig.station.link.NgTotal, 0);
    EXPECT_TRUE(rig.ui.boxes.empty());
    // CountLines covers the whole log: one success from programming and one from the verification,
    // although the second left the counters alone.
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 2u);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 2u);
}

// ---- reading --------------------------------------------------------------------------

// Puts a pattern into the simulated chips once they know the chip type.
void FillSimChips(OpsRig& rig, uint64_t length, uint8_t seed) {
    rig.station.panel.ReadChipIDandStatus1.Click(); // the programmer learns the chip type
    rig.station.panel.SpdBtnBlkChk.Click();
    rig.RunUntilIdle();
    std::vector<uint8_t> pattern(length);
    // The low byte of i * 13 repeats every 256 bytes, so i >> 11 is added to make 2 KiB stretches
    // differ. With seed 3, byte 0 is 3, byte 1 is 16 and byte 2048 is 4. A block read to the wrong
    // place nearby is thus noticed.
    for (uint64_t i = 0; i < length; ++i)
        pattern[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 11));
    // Written straight into the first simulator, past the protocol, after the clicks above have
    // run to their end. Channel 2 gets no pattern, because reading runs on channel 1 alone.
    rig.sim1.Chip().Write(0, pattern.data(), pattern.size(), false);
    // Empties the host's image, which still holds the loaded pattern, so that a match later can
    // come from the read alone.
    rig.station.buffer.Erase();
}

bool ImageHoldsSimChip(OpsRig& rig, uint64_t from, size_t length) {
    // The chip and the image are compared at the same offset, so the helper serves the main area
    // and the spare area alike.
    std::vector<uint8_t> chip(length);
    rig.sim1.Chip().Read(from, chip.data(), length);
    return std::equal(chip.begin(), chip.end(), rig.station.buffer.data() + from);
}

TEST(OperationReads, BlockReadBringsTheChipIntoTheImage) {
    for (const char* chip : {"W25x40xx", "24xx02"}) {
        SCOPED_TRACE(chip);
        Prepared p(chip);
        OpsRig& rig = p.rig;
        FillSimChips(rig, rig.station.chip.ChipCapacity, 3);
        // Leaves the identification and blank check of FillSimChips out of the requests and lines
        // examined below.
        p.Mark();
        rig.station.panel.SpeedButtonRD.Click();
        rig.RunUntilIdle();
        EXPECT_TRUE(ImageHoldsSimChip(rig, 0, rig.station.chip.ChipCapacity));
        const auto sent = p.Sent(1);
        // 524,288 bytes make 128 requests. A capacity below 4096 divides to 0, yet one request is
        // still needed, hence the lower bound of 1.
        const uint32_t blocks = std::max<uint32_t>(1, rig.station.chip.ChipCapacity / 4096);
        ASSERT_EQ(sent.size(), blocks);
        for (uint32_t i = 0; i < blocks; ++i)
            EXPECT_EQ(sent[i].argument, i * 4);
        EXPECT_TRUE(p.Sent(2).empty());
        EXPECT_TRUE(rig.station.load.DataLoaded);
        const Strings got = p.Texts();
        // The data message must come directly before the success line; just finding both would not
        // show their order.
        const auto readOut = std::find(got.begin(), got.end(), "C1: Chip Data has been read out.");
        ASSERT_NE(readOut, got.end());
        EXPECT_EQ(*(readOut + 1), "C1: Operation Success!");
        ExpectEndedWell(rig, 1);
    }
}

TEST(OperationReads, PagedChipSpareBytesLandInTheSpareArea) {
    Prepared p("AT45DB16E");
    OpsRig& rig = p.rig;
    FillSimChips(rig, 2 * 1024 * 1024, 5);
    // The size follows from the page layout: 2 MiB in pages of 512 main bytes is 4096 pages, and
    // each has 528 - 512 = 16 spare bytes, together 65,536.
    std::vector<uint8_t> spare(64 * 1024);
    for (size_t i = 0; i < spare.size(); ++i)
        spare[i] = static_cast<uint8_t>(0x5A ^ i ^ (i >> 8));
    // The spare bytes have an address range of their own from SpareAreaBase, in the simulated chip
    // and in the image, so they do not mix with the main data.
    rig.sim1.Chip().Write(SpareAreaBase, spare.data(), spare.size(), false);
    p.Mark();
    rig.station.panel.SpeedButtonRD.Click();
    EXPECT_TRUE(rig.dialogs.shown.empty()) << "no read-size dialog for the paged chip";
    rig.RunUntilIdle();
    EXPECT_TRUE(ImageHoldsSimChip(rig, 0, 2 * 1024 * 1024));
    EXPECT_TRUE(ImageHoldsSimChip(rig, SpareAreaBase, spare.size()));
    EXPECT_TRUE(rig.HasLine("C1: Operation Success!"));
}

TEST(OperationReads, StreamedReadOfALargeFlashAfterTheReadSizeDialog) {
    Prepared p("W25x32xx");
    OpsRig& rig = p.rig;
    FillSimChips(rig, 4 * 1024 * 1024, 9);
    p.Mark();
    // Forgets dialogs shown so far, so that the single entry expected below is the one this click
    // opened.
    rig.dialogs.shown.clear();
    rig.station.panel.SpeedButtonRD.Click();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown.front(), &rig.station.rdSet);
    // Already set when the click returns: the script chose the chip-size option and confirmed, and
    // 4 MiB is this chip's full size.
    EXPECT_EQ(rig.station.load.ReadSize, 4u * 1024 * 1024);
    rig.RunUntilIdle();
    EXPECT_TRUE(ImageHoldsSimChip(rig, 0, 4 * 1024 * 1024));
    // Counts bytes received as raw data, 4,194,304 for the whole chip; the read is closed once
    // they are in.
    EXPECT_EQ(rig.station.link.RawReadCount, 4u * 1024 * 1024);
    EXPECT_FALSE(rig.station.link.RawReadActive);
    EXPECT_TRUE(rig.station.load.DataLoaded);
    // The text is the read size in hexadecimal: 0x00400000 is 4 MiB.
    EXPECT_EQ(rig.station.panel.EditRD.text, "0x00400000");
    // This line is in Chinese although the rig runs the English edition, so it is expected here as
    // it stands.
    EXPECT_EQ(rig.CountLines("目标芯片数据已读出。"), 1u);
    // One step per KiB and no extra one, unlike the download's 513 steps for 512 KiB.
    EXPECT_EQ(rig.GaugeOf(1).maximum, 4096);
    EXPECT_EQ(rig.GaugeOf(1).progress, 4096);
    EXPECT_EQ(rig.Channel(1).StateCode, StIdle);
    EXPECT_FALSE(rig.Channel(1).Busy);
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST(OperationReads, ReadIdLinesOfAFlashAndOfAnSpiEeprom) {
    // Shared by both editions, whose lists differ just in the entry added at the end. The names
    // must come in exactly this order, as the whole line is compared.
    const std::string giga =
        "GD25Q512x, GD25Q10xx, GD25Q20x, GD25xQ40x, GD25xQ80x, GD25xQ16x, GD25xQ32x, GD25xQ64x, GD25xQ128x";
    {
        Prepared p("GD25Q512x"); // ID bytes 0xC8 0x40
        p.rig.station.panel.ReadChipIDandStatus1.Click();
        p.rig.RunUntilIdle();
        // The described line keeps its text; the next one says what the bytes mean.
        EXPECT_EQ(p.Texts(),
                  (Strings{"Chip 1: Read Chip Information......",
                           "C1: Read Chip Information success: ID=0x40,0xC8, Statu Reg=0x00,0x00",
                           "C1: Chip ID: maker 0xC8 (GigaDevice), device 0x40; catalogue chips with this "
                           "ID: " +
                               giga + ".",
                           "C1: Operation Success!"}));
        ExpectEndedWell(p.rig, 1);
    }
    {
        Prepared p("GD25Q512x", Edition::Chinese);
        p.rig.station.panel.ReadChipIDandStatus1.Click();
        p.rig.RunUntilIdle();
        EXPECT_EQ(p.Texts(),
                  (Strings{"芯片 1：读取芯片信息数据......",
                           "C1: 读取芯片信息数据成功: ID=0x40,0xC8, Statu Reg=0x00,0x00",
                           // The ESP8285 row is the Chinese edition's alone.
                           "C1: 芯片ID：厂家代码0xC8（GigaDevice），器件代码0x40；具有此ID的芯片：" + giga +
                               ", ESP8285。",
                           "C1: 操作成功！"}));
    }
    {
        // An SPI EEPROM takes another path: a status line and a dump in place of the ID and its
        // catalogue entries.
        Prepared p("25xx020");
        p.rig.station.panel.ReadChipIDandStatus1.Click();
        p.rig.RunUntilIdle();
        Strings expected = {"Chip 1: Read Chip Information......", "C1: Read Chip Statu data is : 0x00.",
                            "C1: Read Chip DID data are : "};
        // The dump is 8 rows of 16 bytes, 128 in all. Each byte is followed by a space, the last
        // one of a row included, and the comparison needs that trailing space.
        for (int r = 0; r < 8; ++r) {
            std::string row = "C1: ";
            for (int i = 0; i < 16; ++i)
                row += "FF ";
            expected.push_back(row);
        }
        expected.push_back("C1: Operation Success!");
        EXPECT_EQ(p.Texts(), expected);
    }
}

TEST(OperationSequences, AddressWriteOnAnI2cEepromReachesTheChip) {
    Prepared p("24xx02");
    OpsRig& rig = p.rig;
    AnswerDialogs(rig, "0x0010", "ABC");
    rig.station.panel.AddressWrite1.Click();
    rig.RunUntilIdle();
    const auto sent = p.Sent(1);
    ASSERT_EQ(sent.size(), 1u);
    // Bytes 1 and 2 are the low and high byte of the request's argument.
    EXPECT_EQ(sent[0].packet[1], 0xA9);
    EXPECT_EQ(sent[0].packet[2], 0x00);
    // Behind the 48 settings bytes come the address at 48, the length at 50 and the data from 52
    // on. Three data bytes give the 55-byte payload in the table of first requests.
    EXPECT_EQ(GetU16(&sent[0].packet[PacketHeaderSize + 48]), 0x0010);
    EXPECT_EQ(GetU16(&sent[0].packet[PacketHeaderSize + 50]), 3);
    EXPECT_EQ(rig.sim1.Chip().Get(0x10), 'A');
    EXPECT_EQ(rig.sim1.Chip().Get(0x11), 'B');
    EXPECT_EQ(rig.sim1.Chip().Get(0x12), 'C');
    // The byte after the data still has its erased value, so exactly three bytes were written and
    // no terminator or padding went along.
    EXPECT_EQ(rig.sim1.Chip().Get(0x13), 0xFF);
    EXPECT_TRUE(p.Sent(2).empty());
    EXPECT_EQ(p.Texts(), (Strings{"Chip 1 : Wrtie data to Specific Address......",
                                  "C1: Write Specific Address Success!", "C1: Operation Success!"}));
    ExpectEndedWell(rig, 1);
}

} // namespace
} // namespace tqv::test
