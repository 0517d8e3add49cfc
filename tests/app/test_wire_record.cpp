// Every operation on both channels, recorded as the programmers see it and as the
// operator reads it: each request the host writes (with its channel's state, busy flag
// and allowance at that moment), each answer, every log line and box, tick by tick, and
// the counters and gauges at the end. The recordings under tests/app/recorded/ were
// made from a build whose behaviour is known good; a change of the code that runs the
// operations must leave them byte for byte as they are.
//
// To record anew after a change of behaviour that is meant:
//   TQV_RECORD_WIRE=1 build-test/tests/tqv_tests --gtest_filter='*WireRecord*'
// and read the difference in git before committing it.

#include "app/firmware_commands.h"
#include "app/startup.h"
#include "sim/firmware_maker.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace tqv::test {
namespace {

// Forwards what a programmer sends to the channel and keeps a copy.
class AnswerTap : public SerialListener {
public:
    // The channel's own listener, not owned. It may be null, and then answers are still kept but
    // go nowhere.
    SerialListener* inner = nullptr;
    // Grows over several deliveries until Recorder::Flush writes and clears it: 3 bytes and then 5
    // between two flushes appear as one answer of 8.
    std::vector<uint8_t> pending;
    // The copy is made before the bytes are passed on, so the record is complete whatever the
    // channel does in response.
    void OnReceiveData(const uint8_t* data, size_t length) override {
        pending.insert(pending.end(), data, data + length);
        if (inner) inner->OnReceiveData(data, length);
    }
    void OnReceiveError() override {
        errors++;
        if (inner) inner->OnReceiveError();
    }
    void OnRequestHangup() override {
        hangups++;
        if (inner) inner->OnRequestHangup();
    }
    // Running totals, never reset here; Recorder keeps the values it last wrote and compares.
    int errors = 0, hangups = 0;
};

// A port between the rig's tap and the channel that also hears the answers.
class ListeningTap : public SerialPort {
public:
    // Holds only a reference, so the tap must outlive this object.
    explicit ListeningTap(TapPort& inner) : inner_(inner) {}
    AnswerTap answers;
    // Puts the AnswerTap in front of the given listener rather than handing the listener to the
    // port. A null listener detaches the port altogether instead of leaving the tap connected.
    void SetListener(SerialListener* l) override {
        answers.inner = l;
        inner_.SetListener(l ? &answers : nullptr);
    }
    void Open(const std::string& name) override { inner_.Open(name); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    uint64_t BytesToWrite() const override { return inner_.BytesToWrite(); }
    // Passed on unrecorded: the TapPort below already keeps each write together with the channel's
    // state, and Flush reads it from there.
    bool Write(const uint8_t* data, size_t length) override { return inner_.Write(data, length); }

private:
    TapPort& inner_;
};

// The usual 64-bit FNV-1a: xor the byte in, then multiply, with unsigned wraparound intended. The
// recordings contain its results, so any change to the order or the constants would make every
// long entry differ.
uint64_t Fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Short byte runs in full; long ones (data blocks, chunks) by length, head and hash, so
// that a recording stays readable and a changed byte anywhere still shows.
std::string Bytes(const std::vector<uint8_t>& b) {
    static const char* hex = "0123456789ABCDEF";
    // Writes the first n bytes as two uppercase digits each, so 0x3F gives 3F. n must not exceed
    // the size of b.
    auto run = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            s += hex[b[i] >> 4];
            s += hex[b[i] & 15];
        }
        return s;
    };
    std::ostringstream out;
    // The length always comes first: the two bytes 0x01 and 0xAB become "2 01AB".
    out << b.size() << ' ';
    // Up to 96 bytes are written in full, as at most 192 digits. From 97 on, only the first 32
    // bytes and the hash of the whole run are written.
    if (b.size() <= 96) {
        out << run(b.size());
    } else {
        // Sixteen hex digits and the terminating zero. The format pads with zeros, so the hash has
        // the same width whatever its value.
        char h[17];
        std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(Fnv1a(b.data(), b.size())));
        out << run(32) << "... fnv " << h;
    }
    return out.str();
}

// The rig with its ports heard both ways, and the recording made as time passes.
struct Recorder {
    Recorder(Edition e, sim::SimOptions o1, sim::SimOptions o2) : rig(e, std::move(o1), std::move(o2)) {
        // The station gave its listeners to the ports when it was made: put ours between.
        listen1.SetListener(&rig.station.listener1);
        listen2.SetListener(&rig.station.listener2);
    }

    // Appends whatever is new since the last call, always in the same order: for channel 1 and
    // then channel 2 the requests, answers and errors, then log lines, then boxes. Within one
    // flush the order therefore tells the kind and not the time, and calling it at other moments
    // would change the recordings.
    void Flush() {
        for (int n : {1, 2}) {
            TapPort& tap = rig.Tap(n);
            // A reference to the channel's own cursor, so that advancing it here is remembered for
            // the next flush.
            size_t& seen = n == 1 ? writes1 : writes2;
            for (; seen < tap.writes.size(); ++seen) {
                const SentWrite& w = tap.writes[seen];
                // The tick is that of the flush, while state, busy flag and allowance were stored
                // with the write itself and may have changed since.
                out << 't' << rig.ticks << " C" << n << " > st=" << static_cast<int>(w.state)
                    << " busy=" << w.busy << " allow=" << w.timeoutTicks << ' ' << Bytes(w.bytes) << '\n';
            }
            ListeningTap& l = n == 1 ? listen1 : listen2;
            if (!l.answers.pending.empty()) {
                out << 't' << rig.ticks << " C" << n << " < " << Bytes(l.answers.pending) << '\n';
                l.answers.pending.clear();
            }
            int& errs = n == 1 ? errors1 : errors2;
            int& hups = n == 1 ? hangups1 : hangups2;
            // One line when either total has moved, and it gives both totals, so two errors within
            // one flush show as a count raised by 2.
            if (l.answers.errors != errs || l.answers.hangups != hups) {
                out << 't' << rig.ticks << " C" << n << " ! errors=" << l.answers.errors
                    << " hangups=" << l.answers.hangups << '\n';
                errs = l.answers.errors;
                hups = l.answers.hangups;
            }
        }
        const auto& lines = rig.Lines();
        // Clearing is noticed by the pane holding fewer lines than were already written: with 12
        // written and 3 there now, all 3 are new. That needs a flush before the pane has filled up
        // to the old count again.
        if (lines.size() < linesSeen) linesSeen = 0; // the pane was cleared
        for (; linesSeen < lines.size(); ++linesSeen)
            out << 't' << rig.ticks << " L " << lines[linesSeen] << '\n';
        for (; boxesSeen < rig.ui.boxes.size(); ++boxesSeen)
            out << 't' << rig.ticks << " BOX " << static_cast<int>(rig.ui.boxes[boxesSeen].icon) << ' '
                << rig.ui.boxes[boxesSeen].text << '\n';
    }
    // Flushes at once, so the traffic of the connection stands ahead of anything the scenario
    // does.
    void Connect() {
        rig.Connect();
        Flush();
    }
    // The CLICK line goes out before the press, so that everything the press causes follows it.
    // Pump and Flush then record the immediate effects before the next tick.
    void Click(Button& b) {
        out << 't' << rig.ticks << " CLICK " << b.name << '\n';
        b.Click();
        rig.Pump();
        Flush();
    }
    // Flushes after every tick, which makes the time stamps exact to the tick. The limit stops an
    // operation that never ends; the loop then returns quietly, and it is for the test to check
    // Running afterwards.
    void RunUntilIdle(int limit = 200000) {
        rig.Pump();
        Flush();
        for (int n = 0; n < limit && rig.Running(); ++n) {
            rig.Tick();
            Flush();
        }
    }
    // Ticks a fixed number of times whether or not anything is running, for scenarios that step in
    // halfway through an operation.
    void RunTicks(int count) {
        for (int n = 0; n < count; ++n) {
            rig.Tick();
            Flush();
        }
    }
    // Closes the recording with the totals, each channel's final state and gauge, and the status
    // bar's texts, so a wrong end shows even where the traffic agrees. The flush comes first to
    // keep late events ahead of this summary.
    std::string Finish() {
        Flush();
        const Station& st = rig.station;
        out << "end ok=" << st.link.OkTotal << " ng=" << st.link.NgTotal;
        for (int n : {1, 2}) {
            const ProgrammerChannel& ch = n == 1 ? st.channel1 : st.channel2;
            const Gauge& g = n == 1 ? st.panel.GaugeBar1 : st.panel.GaugeBar2;
            out << " | C" << n << " st=" << static_cast<int>(ch.StateCode) << " busy=" << ch.Busy
                << " streaming=" << ch.Streaming << " connected=" << ch.Connected << " gauge=" << g.progress
                << '/' << g.maximum << " color=" << static_cast<int>(g.color);
        }
        out << '\n';
        for (size_t i = 0; i < st.panel.StatusBar1.panels.size(); ++i)
            out << "panel " << i << ' ' << st.panel.StatusBar1.panels[i].text << '\n';
        return out.str();
    }

    // Must stay declared before the two listening taps: members are initialised in the order of
    // declaration, and those two bind to the rig's taps.
    OpsRig rig;
    ListeningTap listen1{rig.tap1}, listen2{rig.tap2};
    std::ostringstream out;
    // How many entries of each list are already in the recording; Flush goes on from there.
    size_t writes1 = 0, writes2 = 0, linesSeen = 0, boxesSeen = 0;
    int errors1 = 0, errors2 = 0, hangups1 = 0, hangups2 = 0;
};

// The read-size dialog answered with "chip size", the address-write dialog with an
// address and data, as an operator fills them in.
void AnswerDialogs(OpsRig& rig) {
    // Installed once, before the steps run. The cast finds out which dialog has been opened, and a
    // window of any other type is left as it is.
    rig.dialogs.script = [](ControlSet& w) {
        if (auto* rd = dynamic_cast<RdSetForm*>(&w)) {
            rd->RadioBtnRCP.SetChecked(true);
            rd->BitBtn1.Click();
        } else if (auto* adr = dynamic_cast<SetAdrForm*>(&w)) {
            adr->EditAdr.text = "0x0010";
            adr->EditData.text = "ABC";
            adr->BitBtn1.Click();
        }
    };
}

// The chips put different bytes in than the image, so a verify or a read has something
// to find.
void FillChips(OpsRig& rig, uint8_t seed) {
    // Reads the size of the chosen chip, so a chip must have been chosen before. The cap keeps the
    // buffer to 4 MiB; beyond that the chips keep what they hold.
    const uint32_t size = std::min<uint32_t>(rig.station.chip.ChipSize, 4u * 1024 * 1024);
    std::vector<uint8_t> bytes(size);
    // With seed 3 byte 0 is 93 and byte 1 is 106. The factor 13 alone would repeat every 256
    // bytes; the shift adds one for every 2048, so byte 2048 is 94 and blocks at different
    // addresses can be told apart.
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 13 + (i >> 11));
    // Both chips get the same bytes, so differences between the channels come from the scenario
    // and not from the contents.
    rig.sim1.Chip().Write(0, bytes.data(), bytes.size(), false);
    rig.sim2.Chip().Write(0, bytes.data(), bytes.size(), false);
}

using Step = std::function<void(Recorder&)>;

// The name serves as the gtest parameter name and as the recording's file name, so it must be
// unique and made of letters, digits and underscores. It is only a pointer, and its text has to
// live until the tests have run. sim1 and sim2 are the options of channels 1 and 2.
struct Scenario {
    const char* name;
    const char* chip;
    Edition edition = Edition::English;
    sim::SimOptions sim1{}, sim2{};
    Step steps;
};

// gtest finds this by argument lookup when it prints a parameter; without it the output would be a
// dump of the struct's raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

Panel& P(Recorder& r) {
    return r.rig.station.panel;
}
// Builds the step without running it, so everything is captured by value. The erase box is set on
// each press, so a choice made by an earlier step does not carry over.
Step Press(Button Panel::*button, bool erase = false, bool fill = false) {
    return [button, erase, fill](Recorder& r) {
        P(r).EnEraseChk.checked = erase;
        // Done when the step runs and not when it is built, because FillChips needs the chosen
        // chip's size; it comes before the click so that the operation finds the bytes.
        if (fill) FillChips(r.rig, 3);
        r.Click(P(r).*button);
        r.RunUntilIdle();
    };
}
// Both steps run on the same Recorder, so the second meets the programmers, panel and log as the
// first left them. A download followed by an automatic run depends on that.
Step Then(Step a, Step b) {
    return [a, b](Recorder& r) {
        a(r);
        b(r);
    };
}
sim::SimOptions Failing(sim::Operation op, uint8_t code) {
    sim::SimOptions o;
    o.faults.errorOp = op;
    o.faults.errorCode = code;
    return o;
}
// The identification made while connecting counts too, so a value of 1 would leave the programmer
// silent for every command after it.
sim::SimOptions SilentAfter(uint32_t n) {
    sim::SimOptions o;
    o.faults.silenceAfter = n;
    return o;
}
sim::SimOptions HangingUpAt(uint32_t n) {
    sim::SimOptions o;
    o.faults.hangupAt = n;
    return o;
}

std::vector<Scenario> Scenarios() {
    // Press only returns a function, so these steps can be copied into as many scenarios as
    // needed; nothing runs until the test calls them.
    const Step download = Press(&Panel::SpdBtnDownLoad);
    const Step autoErase = Press(&Panel::SpdBtnAutoP, true);
    const Step autoKeep = Press(&Panel::SpdBtnAutoP, false);
    const Step program = Press(&Panel::SpdBtnProg);
    const Step verify = Press(&Panel::SpdBtnVerify, false, true);
    const Step erase = Press(&Panel::SpdBtnErase);
    const Step blank = Press(&Panel::SpdBtnBlkChk, false, true);
    const Step read = Press(&Panel::SpeedButtonRD, false, true);
    const Step readId = Press(&Panel::ReadChipIDandStatus1);
    const Step address = Press(&Panel::AddressWrite1);
    std::vector<Scenario> out;
    // Every command on a chip of each kind: small and large flash, the paged flash, and
    // the EEPROMs of three buses.
    struct Kind {
        const char* tag;
        const char* chip;
    };
    // Six kinds with eleven commands each give 66 scenarios, named like SmallFlash_Download.
    // Another kind or command here needs recordings for all its combinations.
    const Kind kinds[] = {{"SmallFlash", "W25x40xx"}, {"LargeFlash", "W25x16xx"}, {"PagedFlash", "AT45DB16E"},
                          {"I2cEeprom", "24xx02"},    {"SpiEeprom", "25xx020"},   {"Microwire", "93xx46"}};
    struct Command {
        const char* tag;
        Step step;
    };
    const Command commands[] = {{"Download", download},
                                {"AutoWithErase", autoErase},
                                {"AutoWithoutErase", autoKeep},
                                {"DownloadThenAuto", Then(download, autoKeep)},
                                {"Program", program},
                                {"Verify", verify},
                                {"Erase", erase},
                                {"BlankCheck", blank},
                                {"Read", read},
                                {"ReadId", readId},
                                {"AddressWrite", address}};
    // Scenario keeps only a pointer to each name, so the strings must outlive this function. The
    // reserve keeps them from being moved: a short string holds its text inside the object, and
    // growing the vector would leave earlier pointers dangling. The reserved number must therefore
    // stay above the number of names.
    static std::vector<std::string> names;
    names.reserve(200);
    for (const Kind& k : kinds)
        for (const Command& c : commands) {
            names.push_back(std::string(k.tag) + "_" + c.tag);
            out.push_back({names.back().c_str(), k.chip, Edition::English, {}, {}, c.step});
        }
    // The Chinese edition's lines of the common commands.
    out.push_back({"Chinese_SmallFlash_AutoWithErase", "W25x40xx", Edition::Chinese, {}, {}, autoErase});
    out.push_back({"Chinese_LargeFlash_DownloadThenAuto",
                   "W25x16xx",
                   Edition::Chinese,
                   {},
                   {},
                   Then(download, autoKeep)});
    out.push_back({"Chinese_I2cEeprom_Read", "24xx02", Edition::Chinese, {}, {}, read});
    // Faults on one channel while the other works on.
    out.push_back({"Fault_ProgramStatusOnChannel2",
                   "W25x40xx",
                   Edition::English,
                   {},
                   Failing(sim::Operation::Program, 0x21),
                   autoErase});
    // The options given first belong to channel 1 and the second to channel 2; empty braces stand
    // for a programmer without faults.
    out.push_back({"Fault_VerifyStatusOnChannel1",
                   "24xx02",
                   Edition::English,
                   Failing(sim::Operation::Verify, 0x60),
                   {},
                   autoErase});
    out.push_back({"Fault_EraseStatusOnChannel2",
                   "W25x16xx",
                   Edition::English,
                   {},
                   Failing(sim::Operation::Erase, 0x15),
                   autoErase});
    out.push_back({"Fault_DownloadStatus",
                   "W25x16xx",
                   Edition::English,
                   Failing(sim::Operation::Download, 0x33),
                   {},
                   download});
    out.push_back(
        {"Fault_SilentChannel1DuringAuto", "W25x40xx", Edition::English, SilentAfter(3), {}, autoErase});
    out.push_back({"Fault_SilentChannel2DuringRead", "W25x40xx", Edition::English, {}, SilentAfter(2), read});
    out.push_back({"Fault_SilentDuringStream",
                   "W25x16xx",
                   Edition::English,
                   {},
                   SilentAfter(4),
                   Then(download, autoKeep)});
    out.push_back({"Fault_HangupDuringDownload", "W25x40xx", Edition::English, HangingUpAt(5), {}, download});
    {
        sim::SimOptions noisy;
        noisy.faults.noise = true;
        out.push_back({"Fault_NoiseBeforeFrames", "W25x40xx", Edition::English, noisy, {}, autoErase});
    }
    {
        sim::SimOptions badCrc;
        badCrc.faults.badCrcAt = 4;
        out.push_back({"Fault_BadCheckValue", "W25x40xx", Edition::English, {}, badCrc, autoErase});
    }
    {
        sim::SimOptions badSum;
        badSum.faults.badSumAt = 3;
        out.push_back({"Fault_BadStreamedBlockSum", "W25x16xx", Edition::English, badSum, {}, download});
    }
    {
        // Copied into both scenarios, so the blank check on its own and the one inside an
        // automatic run meet the same chip on channel 1.
        sim::SimOptions full;
        full.faults.notBlank = true;
        out.push_back({"NotBlank_BlankCheck", "W25x40xx", Edition::English, full, {}, blank});
        out.push_back(
            {"NotBlank_AutoWithBlankCheck", "W25x40xx", Edition::English, full, {}, [](Recorder& r) {
                 // Set before Press is called, which changes only the erase box, so both choices
                 // still hold when the button is clicked.
                 P(r).EnBlankChk.checked = true;
                 P(r).ChkBoxNotBLK.checked = false;
                 Press(&Panel::SpdBtnAutoP, false)(r);
             }});
    }
    {
        // Only channel 2 is slow, so the two channels drift apart and the recording shows each
        // going on at its own pace.
        sim::SimOptions slow;
        slow.answerDelayMs = 40;
        out.push_back({"SlowChannel2_DownloadThenAuto",
                       "W25x16xx",
                       Edition::English,
                       {},
                       slow,
                       Then(download, autoKeep)});
        out.push_back({"SlowChannel2_AutoWithErase", "24xx02", Edition::English, {}, slow, autoErase});
    }
    // Runs twice on one Recorder, so the recording also holds what the first run does to the
    // serial number that the second one uses.
    out.push_back({"SerialNumbers_AutoTwice", "W25x40xx", Edition::English, {}, {}, [autoErase](Recorder& r) {
                       P(r).CheckBoxSN.SetChecked(true);
                       P(r).SNEdit.text = "0x00001000";
                       P(r).GainEdit.text = "0x3";
                       P(r).AddrEdit.text = "0x0100";
                       autoErase(r);
                       autoErase(r);
                   }});
    out.push_back({"Busy_SecondPressWhileRunning", "W25x16xx", Edition::English, {}, {}, [](Recorder& r) {
                       // Clicked directly and not through Press, which would wait for the end and
                       // leave nothing running for the second button to meet.
                       r.Click(P(r).SpdBtnDownLoad);
                       r.RunTicks(30);
                       r.Click(P(r).SpdBtnAutoP);
                       r.RunUntilIdle();
                   }});
    return out;
}

// Binary mode, so the bytes are compared as stored. A file that cannot be opened gives an empty
// string, which is why callers check that it exists.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Where two recordings part, with a few lines of context.
std::string FirstDifference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    std::vector<std::string> context;
    for (int line = 1;; ++line) {
        // Both sides are read in every round, even when one has ended, so the line number holds
        // for both.
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        // Reached only when every line agreed. Line ends are dropped in reading, so texts that
        // differ only in a last newline also come out here.
        if (!ha && !hb) return "identical";
        if (!ha || !hb || la != lb) {
            std::string s = "first difference at line " + std::to_string(line) + ":\n";
            for (const std::string& c : context)
                s += "    " + c + "\n";
            s += "  recorded: " + (ha ? la : std::string("<end>")) + "\n";
            s += "  now:      " + (hb ? lb : std::string("<end>")) + "\n";
            return s;
        }
        context.push_back(la);
        if (context.size() > 4) context.erase(context.begin());
    }
}

class WireRecord : public ::testing::TestWithParam<Scenario> {};

TEST_P(WireRecord, MatchesTheRecording) {
    const Scenario& s = GetParam();
    Recorder r(s.edition, s.sim1, s.sim2);
    r.Connect();
    r.rig.Choose(s.chip);
    r.rig.LoadPattern();
    AnswerDialogs(r.rig);
    // Writes out what choosing the chip and loading the pattern logged, ahead of the first step.
    r.Flush();
    s.steps(r);
    const std::string got = r.Finish();
    // Fatal and placed before the file is touched, so a run cut off by the tick limit can never be
    // saved as a recording.
    ASSERT_FALSE(r.rig.Running()) << "the scenario did not end";

    const fs::path file = fs::path(TQV_SOURCE_DIR) / "tests/app/recorded" / (std::string(s.name) + ".txt");
    // Only the variable's presence counts; even an empty value or 0 makes the test write instead
    // of compare.
    if (std::getenv("TQV_RECORD_WIRE")) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << got;
        // Also ends the test here, so a recording run shows as skipped and not as passed.
        GTEST_SKIP() << "recorded " << file;
    }
    ASSERT_TRUE(fs::exists(file)) << "no recording " << file << "; make it with TQV_RECORD_WIRE=1";
    const std::string want = Slurp(file);
    // Compared as a plain truth value, so that a failure prints the first differing line and not
    // two whole recordings. The message is built only on failure.
    EXPECT_TRUE(want == got) << s.name << ": " << FirstDifference(want, got);
}

INSTANTIATE_TEST_SUITE_P(Operations, WireRecord, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// The firmware upgrade of both programmers, from an image found at start-up.
TEST(WireRecordFirmware, UpgradeOfBothProgrammersMatchesTheRecording) {
    // A writable array, because mkdtemp puts the directory's real name in place of the X
    // characters. That name differs from run to run, so it must not get into the recording.
    char dirTemplate[] = "/tmp/tqv_wire_fw_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const fs::path dir = dirTemplate;
    const std::vector<uint8_t> image = sim::MakeFirmwareImage("V3.20");
    std::ofstream(dir / FirmwareImageName, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    sim::SimOptions older;
    older.version = "V3.19";
    sim::SimOptions current;
    current.version = "V3.20";
    // Channel 1 already has the image's version and channel 2 the one before it, so one recording
    // covers both situations.
    Recorder r(Edition::English, current, older);
    r.rig.station.StartDir = dir.string();
    // Loaded before connecting, so the image is already there when the programmers report their
    // versions.
    LoadStartupFirmware(r.rig.station);
    r.Connect();
    // Lets anything started by connecting come to its end, so that the upgrade is pressed on an
    // idle rig.
    r.RunUntilIdle();
    r.Click(r.rig.station.panel.DoFirmwareUpgrade1);
    r.RunUntilIdle();
    const std::string got = r.Finish();
    // Removed as soon as the recording is finished, before any of the checks below can leave the
    // test.
    fs::remove_all(dir);

    const fs::path file = fs::path(TQV_SOURCE_DIR) / "tests/app/recorded/Firmware_Upgrade.txt";
    if (std::getenv("TQV_RECORD_WIRE")) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << got;
        GTEST_SKIP() << "recorded " << file;
    }
    ASSERT_TRUE(fs::exists(file)) << "no recording " << file;
    const std::string want = Slurp(file);
    EXPECT_TRUE(want == got) << FirstDifference(want, got);
}

} // namespace
} // namespace tqv::test
