#include "cli/session.h"

#include "app/operations.h"
#include "app/project.h"
#include "app/startup.h"
#include "app/station.h"
#include "app/supervision.h"
#include "chips/chip_catalogue.h"
#include "chips/chip_id.h"
#include "cli/chip_check.h"
#include "cli/headless_seams.h"
#include "cli/output.h"
#include "cli/records_command.h"
#include "core/atomic_file.h"
#include "core/chip_class.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/line_clock.h"
#include "data/firmware_image.h"
#include "platform/serial_port_qt.h"
#include "platform/system_seams.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <memory>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tqv::cli {

namespace {

// A port is closed only once what was written to it has left: a script's success means
// the programmer has it, and a closed line loses whatever was still queued. The wait is
// bounded by the line's time for what is left, plus a margin for a slow adapter.
void CloseDrained(SerialPort& port) {
    if (!port.IsOpen()) return;
    // Nothing that arrives now is handled: the session has done its work.
    port.SetListener(nullptr);
    const uint64_t left = port.BytesToWrite();
    port.Drain(static_cast<int>(std::min<uint64_t>(left * 1000 / LineBytesPerSecond + 2000, 60000)));
    port.Close();
}

using SteadyClock = std::chrono::steady_clock;

// Replies to the identification query come within a few milliseconds; a port that has
// not answered by then holds no programmer.
constexpr int SearchTicks = 150;

struct ChannelResult {
    bool started = false;
    bool notFound = false;
    // The channel's operation of this run, as its outcome told it; empty while it runs.
    std::optional<OperationOutcome> outcome;
    // Refused before the operation (the chip check): why.
    std::string refusal;
};

// A channel's firmware upgrade in this run: at identification (loader mode or older
// firmware) or by the firmware command.
enum class Upgrade { None, Running, Ok, Failed };

class Session : OutcomeListener {
public:
    Session(const Options& o, int sigFd);
    int Run();

private:
    void OpenRecords();
    void OperationStarted(int channel, Operation operation) override;
    void OperationEnded(const OperationOutcome& outcome) override;
    bool Succeeded(size_t i) const;
    enum class Phase { Searching, Running, Watching, Done };

    Edition E() const { return o_.chinese ? Edition::Chinese : Edition::English; }
    const char* T(const Message& m) const { return m(E()); }
    void Say(const std::string& text); // a line of our own on standard error
    void Follow();
    void Note(const std::string& line);
    bool Prepare();
    bool LoadFirmware();
    bool OpenProject();
    int SaveProject();
    void UpgradeEnded(int channel, bool ok);
    bool Upgrading() const;
    void StartFirmwareUpgrades();
    void Tick();
    bool PhaseOver();
    void Judge();
    void JudgeSoon();
    void PumpFromStreamStart();
    void Searched();
    void Start();
    void CommandEnded();
    void AutoAfterBlankCheck();
    void Launch(bool judgeEnd = true);
    void IdChecked();
    void WatchedChip(int channel);
    void Finish(int code);
    bool Running() const;
    bool Wanted(int channel) const;
    void PrintList();
    void PrintJson();
    int Outcome() const;
    void DrawBar();

    const Options& o_;
    FILE* lineOut_;
    HeadlessUi ui_;
    SystemClock clock_;
    SystemRandom random_;
    HeadlessFileDialogs files_;
    HeadlessDialogs dialogs_;
    QtSerialPort port1_, port2_;
    CliPortSource ports_;
    QtScheduler scheduler_;
    Seams seams_;
    Station st_;
    std::unique_ptr<RunRecords> records_;
    CatalogueChooser chooser_;
    ProgressBar bar_;
    QTimer timer1_, timer2_;
    std::unique_ptr<QSocketNotifier> signals_;
    int sigFd_;

    size_t printed_ = 0;
    uint64_t clears_ = 0;
    std::array<ChannelResult, 2> results_;
    std::array<Upgrade, 2> upgrade_{};
    bool judgeQueued_ = false;
    QObject context_; // the receiver of the session's own queued calls
    Phase phase_ = Phase::Searching;
    int ticks_ = 0;
    int exitCode_ = 0;
    int unusablePorts_ = 0;
    int completions_ = 0;
    int watchBase_ = 0;       // the chips counted before the watch began
    bool blankFirst_ = false; // an automatic run waits for its blank checks
    bool checkingId_ = false; // the run waits for the chip checks
    Button* entry_ = nullptr; // the command's button or menu entry
    SteadyClock::time_point started_, ended_;
};

Session::Session(const Options& o, int sigFd)
    : o_(o), lineOut_(o.json ? stderr : stdout), dialogs_(o),
      ports_(o.ports), seams_{ui_, clock_, random_, files_, dialogs_, port1_, port2_, ports_},
      st_(o.chinese ? Edition::Chinese : Edition::English, seams_), bar_(isatty(2) == 1), sigFd_(sigFd) {
    seams_.scheduler = &scheduler_;
    dialogs_.station = &st_;
    st_.chipChooser = &chooser_;
    ui_.beforeLine = [this] {
        Follow();
        bar_.Clear();
    };
    port1_.afterEvent = port2_.afterEvent = [this] {
        Follow();
        PumpFromStreamStart();
        JudgeSoon();
    };
    scheduler_.afterCall = [this] { Follow(); };
    st_.linkCtx.outcomes.push_back(this);
    st_.downloadHint = &msg::HintRunDownload;
    // A port that cannot be used is said on standard error, where a script looks for
    // what went wrong; a port named with --port is then an error of its own.
    st_.portTrouble = [this](const std::string&, const std::string& line) {
        Follow();
        Say(line);
        ++unusablePorts_;
    };
}

// The records are first needed when a chip's operation starts, after the search has
// heard from its programmers; opening them (the database driver, the schema, the chips an
// earlier run left unfinished) takes a few milliseconds, which the search's wait between
// opening a port and asking it hides.
void Session::OpenRecords() {
    if (records_ || o_.command == Command::List || o_.command == Command::Firmware ||
        o_.command == Command::ProjectSave)
        return;
    records_ = std::make_unique<RunRecords>(st_, o_);
    st_.linkCtx.outcomes.push_back(&records_->builder);
    st_.linkCtx.outcomes.push_back(&records_->live);
    st_.serialLedger = {records_->keeper.SerialNumbers(), o_.job};
}

void Session::OperationStarted(int channel, Operation operation) {
    if (operation == Operation::FirmwareUpgrade)
        upgrade_[static_cast<size_t>(channel - 1)] = Upgrade::Running;
}

void Session::OperationEnded(const OperationOutcome& outcome) {
    const size_t i = static_cast<size_t>(outcome.channel - 1);
    // An upgrade ends as every operation does; at identification it is not the command.
    if (outcome.operation == Operation::FirmwareUpgrade && upgrade_[i] == Upgrade::Running) {
        Follow();
        UpgradeEnded(outcome.channel, outcome.ok);
        // The firmware command reports the upgrades of this run, at identification too.
        if (o_.command == Command::Firmware) results_[i].outcome = outcome;
        return;
    }
    if (phase_ == Phase::Running && results_[i].started && !results_[i].outcome)
        results_[i].outcome = outcome;
    if (phase_ == Phase::Watching && outcome.operation == Operation::AutoDetect) WatchedChip(outcome.channel);
}

// Each chip is judged as its report arrives, not on the next tick: two programmers that
// finish together must not carry the count past the limit.
void Session::WatchedChip(int channel) {
    const int total = st_.link.OkTotal + st_.link.NgTotal;
    if (total == completions_) return;
    completions_ = total;
    Follow();
    std::fprintf(lineOut_, "%s\n", Fmt(msg::CliWatchCounts.en, st_.link.OkTotal, st_.link.NgTotal).c_str());
    std::fflush(lineOut_);
    if (!o_.limit || *o_.limit <= 0) return;
    const int left = *o_.limit - (total - watchBase_);
    if (left <= 0) {
        Finish(st_.link.NgTotal > 0 ? 1 : 0);
        return;
    }
    // Fewer chips left than programmers burning them: the one that just finished stops
    // here, so that the others cannot burn a chip beyond the limit.
    int burning = 0;
    for (const ProgrammerChannel* ch : {&st_.channel1, &st_.channel2})
        burning += ch->Connected ? 1 : 0;
    if (left < burning) {
        ProgrammerChannel& ch = st_.Channel(channel);
        if (ch.Port->IsOpen()) ch.Port->Close();
        ch.Connected = false;
    }
}

// A chip that is not blank is what a blank check is there to find: a script that asks
// for one is told so by the status.
bool Session::Succeeded(size_t i) const {
    const ChannelResult& r = results_[i];
    return r.refusal.empty() && r.outcome && r.outcome->ok && !r.outcome->notBlank;
}

void Session::Say(const std::string& text) {
    bar_.Clear();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Prints every line the pane gained since the last call, as the pane shows them.
void Session::Follow() {
    const Memo& m = st_.panel.InfoMemo;
    if (m.clears != clears_) {
        clears_ = m.clears;
        printed_ = 0;
    }
    if (printed_ >= m.lines.size()) return;
    bar_.Clear();
    while (printed_ < m.lines.size()) {
        const std::string& line = m.lines[printed_++];
        std::fprintf(lineOut_, "%s\n", TerminalText(line).c_str());
        Note(line);
    }
    std::fflush(lineOut_);
}

// Only the search is followed by its lines: a port where nothing answers is told by
// its line alone. Everything an operation comes to arrives as its outcome.
void Session::Note(const std::string& line) {
    const std::optional<ChannelLine> cl = SplitChannelLine(line);
    if (cl && cl->text == T(msg::NoDeviceFound))
        results_[static_cast<size_t>(cl->channel - 1)].notFound = true;
}

bool Session::Running() const {
    for (const ProgrammerChannel* ch : {&st_.channel1, &st_.channel2})
        if (ch->Busy || ch->Streaming) return true;
    return st_.link.RawReadActive;
}

bool Session::Wanted(int channel) const {
    return o_.channels == Channels::All || (o_.channels == Channels::One) == (channel == 1);
}

// The operator's preparations, all before a port is opened: the chip, the settings,
// the data file.
bool Session::Prepare() {
    Panel& p = st_.panel;
    st_.InitRunState();
    if (E() == Edition::English) ApplyEnglishCaptions(p);
    // The windows' automatic log at close would land in a Log directory under wherever
    // the command was started; here --log FILE is the log.
    st_.logCfg.CheckBoxLog.checked = false;
    if (!o_.FirmwareImage().empty() && !LoadFirmware()) return false;
    if (o_.command == Command::List || o_.command == Command::Firmware) return true;

    if (!o_.project.empty() && o_.command != Command::ProjectSave) {
        if (!OpenProject()) return false;
    } else {
        const std::optional<int> row = FindChipRow(o_.chip);
        if (!row) {
            Say(Fmt(msg::CliUnknownChip.en, o_.chip.c_str()));
            return false;
        }
        chooser_.row = *row;
        p.DevButton.Click();
    }

    if (o_.blank) p.EnBlankChk.SetChecked(*o_.blank);
    if (o_.erase) p.EnEraseChk.SetChecked(*o_.erase);
    if (o_.prog) p.EnProgChk.SetChecked(*o_.prog);
    if (o_.verify) p.EnVerifyChk.SetChecked(*o_.verify);
    // The chip choice sets the voltage and the clock: the options come after it.
    if (o_.voltage) p.RadioGpVolt.SetIndex(*o_.voltage);
    if (o_.clock) p.RadioGroupSpd.SetIndex(*o_.clock);
    if (o_.notBlankError) p.ChkBoxNotBLK.SetChecked(true);
    if (o_.userChipSize) p.ChkBoxCPES.SetChecked(true);
    if (o_.SerialNumbers()) {
        p.CheckBoxSN.SetChecked(true);
        if (o_.snInitial) p.SNEdit.SetText(*o_.snInitial);
        if (o_.snStep) p.GainEdit.SetText(*o_.snStep);
        if (o_.snAddress) p.AddrEdit.SetText(*o_.snAddress);
        p.SNOrderChk.SetChecked(o_.snBigEndian);
        p.ChkBoxStrSN.SetChecked(o_.snString);
        p.ChkBoxPCSN.SetChecked(o_.onlineSn);
    }
    if (o_.limit) p.SpinEditNumb.SetValue(*o_.limit);
    if (o_.powerOn) p.SpinEditPTM.SetValue(*o_.powerOn);
    if (o_.autoDetect) p.CheckBoxAut.SetChecked(true);
    if (o_.chipIn) p.SpinEditIn.SetValue(*o_.chipIn);
    if (o_.chipOff) p.SpinEditOut.SetValue(*o_.chipOff);

    if (!o_.image.empty()) {
        // A file that cannot be read is said first and alone: the window would go on to
        // report the erased buffer's sums, which a script could take for the file's.
        if (FILE* f = std::fopen(o_.image.c_str(), "rb")) {
            std::fclose(f);
        } else {
            Say(Fmt(msg::CliFileUnreadable.en, o_.image.c_str(), std::strerror(errno)));
            return false;
        }
        const int errors = ui_.errorBoxes;
        const size_t boxes = ui_.boxes.size();
        files_.openAnswer = o_.image;
        p.SpdBtnOpen.Click();
        Follow();
        bool bad = ui_.errorBoxes != errors;
        // A text file that stops on a damaged line leaves part of an image: a script must
        // not burn that, so the stop counts as a bad file here.
        const std::string stopTemplate = T(msg::LoadStopped);
        const std::string stopped = stopTemplate.substr(stopTemplate.rfind("%s") + 2);
        for (size_t i = boxes; i < ui_.boxes.size(); ++i) {
            const std::string& box = ui_.boxes[i];
            bad |= box == T(msg::ReadFileDataError);
            bad |= box.size() >= stopped.size() &&
                   box.compare(box.size() - stopped.size(), stopped.size(), stopped) == 0;
        }
        if (bad) {
            Say(Fmt(msg::CliBadFile.en, o_.image.c_str()));
            return false;
        }
        // A file without a data byte loads as no data at all, which no operation can use.
        if (!st_.load.DataLoaded || st_.load.FileStartAddress > st_.load.FileEndAddress ||
            st_.load.FileDataSize == 0) {
            Say(Fmt(msg::CliNoData.en, o_.image.c_str()));
            return false;
        }
        // The window lets the operator go on with the chip's part of a larger file after
        // its box; a script that asked for the file must not burn a cut image as if it
        // were the whole one.
        if (st_.load.FileBytesLeftOut != 0) {
            Say(Fmt(msg::CliLargerThanChip.en, o_.image.c_str(), o_.chip.c_str()));
            return false;
        }
    }
    Follow();
    return true;
}

// The job of a project file, in place of a chip choice and a data file: read and
// checked whole before anything of it is taken, as the windows' project command does.
bool Session::OpenProject() {
    const int errors = ui_.errorBoxes;
    bool loaded = false;
    st_.Guarded([&] {
        st_.log.WriteInfo(Fmt(T(msg::LoadProjectLine), o_.project.c_str()));
        loaded = LoadProjectFile(st_, o_.project);
        if (loaded) ReportProjectLoad(st_);
    });
    Follow();
    if (!loaded || ui_.errorBoxes != errors) {
        Say(Fmt(msg::CliBadProject.en, o_.project.c_str()));
        return false;
    }
    return true;
}

// "project save": the job as the options make it, written as a project file. No port is
// opened: an engineer prepares the job once, and operators run it with --project.
int Session::SaveProject() {
    bool saved = false;
    st_.Guarded([&] {
        SaveProjectFile(st_, o_.project);
        saved = true;
    });
    Follow();
    if (!saved) {
        Say(Fmt(msg::CliProjectNotSaved.en, o_.project.c_str()));
        return 1;
    }
    Say(Fmt(msg::CliProjectSaved.en, o_.project.c_str()));
    return 0;
}

// The image is read and checked as at start-up, from the file named on the command line
// instead of the start directory's, before a port is opened: from then on every
// programmer found in loader mode or with older firmware is upgraded at identification.
bool Session::LoadFirmware() {
    const std::string& path = o_.FirmwareImage();
    try {
        if (LoadFirmwareImage(path, st_.firmware)) return true;
        ForgetFirmwareImage(st_.firmware);
        Say(Fmt(msg::CliFirmwareInvalid.en, path.c_str()));
    } catch (const FileError& e) {
        ForgetFirmwareImage(st_.firmware);
        Say(Fmt(msg::CliFirmwareNotRead.en, path.c_str(), e.what()));
    }
    return false;
}

bool Session::Upgrading() const {
    return std::find(upgrade_.begin(), upgrade_.end(), Upgrade::Running) != upgrade_.end();
}

void Session::UpgradeEnded(int channel, bool ok) {
    upgrade_[static_cast<size_t>(channel - 1)] = ok ? Upgrade::Ok : Upgrade::Failed;
    const std::string line =
        ok ? Fmt(msg::CliFirmwareUpgraded.en, channel, st_.firmware.VersionText().c_str())
           : Fmt(msg::CliFirmwareFailed.en, channel);
    std::fprintf(lineOut_, "%s\n", line.c_str());
    std::fflush(lineOut_);
}

// "Do Firmware Upgrade" for the programmers the identification did not upgrade already.
// The menu's own handler looks for the image in the start directory; here the image is
// the one named on the command line, loaded before the search, so the upgrade starts
// at the link's entry point that the menu and the identification use, under the menu's
// rules: every connected programmer, none cut off in the middle of an operation.
void Session::StartFirmwareUpgrades() {
    for (int n = 1; n <= 2; ++n) {
        ProgrammerChannel& ch = st_.Channel(n);
        if (!Wanted(n) || upgrade_[static_cast<size_t>(n - 1)] != Upgrade::None || !Eligible(st_, ch))
            continue;
        ch.RxCount = 0;
        st_.Guarded([this, &ch] { st_.firmwareUpgrader.StartFirmwareUpgrade(ch); });
        Follow();
    }
}

void Session::DrawBar() {
    if (!bar_.Enabled() || (phase_ != Phase::Running && phase_ != Phase::Watching)) return;
    std::vector<ProgressBar::Bar> bars;
    for (int n = 1; n <= 2; ++n) {
        if (!results_[static_cast<size_t>(n - 1)].started) continue;
        const Gauge& g = st_.panel.GaugeOf(n);
        bars.push_back({n, g.progress, g.maximum, g.color == GaugeColor::Red});
    }
    bar_.Draw(bars);
}

void Session::Tick() {
    st_.Guarded([this] {
        Timer1Timer(st_);
        if (records_) records_->live.Tick();
    });
    Follow();
    ++ticks_;
    if (phase_ == Phase::Searching && !Upgrading() && ticks_ >= SearchTicks)
        Searched();
    else
        Judge();
    if (ticks_ % 10 == 0) DrawBar();
}

// Whether the phase has come to its end: every searched port answered or known silent,
// or the command's operations over.
bool Session::PhaseOver() {
    switch (phase_) {
    case Phase::Searching: {
        // An upgrade at identification is supervised by its own time-out.
        if (Upgrading()) return false;
        const size_t searched = std::min<size_t>(2, st_.panel.ComboBoxCOM.items.size());
        bool answered = true;
        for (size_t i = 0; i < searched; ++i)
            answered &= st_.Channel(static_cast<int>(i) + 1).Connected || results_[i].notFound;
        return answered;
    }
    case Phase::Running:
        return !Running();
    case Phase::Watching:
    case Phase::Done:
        return false;
    }
    return false;
}

void Session::Judge() {
    if (!PhaseOver()) return;
    if (phase_ == Phase::Searching)
        Searched();
    else
        CommandEnded();
}

// The answer that ends a phase goes on at once, not at the next tick: out of the serial
// event, so that the port is not closed under its own handler.
void Session::JudgeSoon() {
    if (judgeQueued_ || !PhaseOver()) return;
    judgeQueued_ = true;
    QTimer::singleShot(0, &context_, [this] {
        judgeQueued_ = false;
        Judge();
    });
}

// A programmer that has acknowledged a stream has its first chunk now, not whenever the
// free-running pump comes round.
void Session::PumpFromStreamStart() {
    if (phase_ == Phase::Done) return;
    bool fed = false;
    st_.Guarded([&] { fed = FeedStartedStreams(st_); });
    if (fed) Follow();
}

// The search is over: leave out the channels not asked for, then start the command.
void Session::Searched() {
    for (int n = 1; n <= 2; ++n) {
        if (Wanted(n)) continue;
        ProgrammerChannel& ch = st_.Channel(n);
        CloseDrained(*ch.Port);
        ch.Connected = false;
    }
    if (o_.command != Command::Firmware)
        for (int n = 1; n <= 2; ++n) {
            ProgrammerChannel& ch = st_.Channel(n);
            if (upgrade_[static_cast<size_t>(n - 1)] != Upgrade::Failed || !ch.Connected) continue;
            // Its firmware is half written: only another upgrade can bring it back.
            Say(Fmt(msg::CliFirmwareLeftOut.en, n));
            CloseDrained(*ch.Port);
            ch.Connected = false;
        }
    if (!o_.ports.empty() && unusablePorts_ > 0) {
        Finish(3);
        return;
    }
    if (o_.command == Command::List) {
        PrintList();
        Finish(st_.channel1.Connected || st_.channel2.Connected ? 0 : 3);
        return;
    }
    const bool channel1Only = o_.command == Command::Read || o_.command == Command::Id ||
                              o_.command == Command::Detect || o_.command == Command::WriteAddress;
    if (!st_.channel1.Connected && !st_.channel2.Connected) {
        Say(msg::CliNoProgrammer.en);
        Finish(3);
        return;
    }
    if (channel1Only && !st_.channel1.Connected) {
        Say(msg::CliNoChannel1.en);
        Finish(3);
        return;
    }
    Start();
}

void Session::Start() {
    Panel& p = st_.panel;
    // The toolbar button and the menu entry of each command run the same handler; the
    // windows show them only for the chips they serve.
    std::array<Button*, 2> ways{};
    switch (o_.command) {
    case Command::Auto:
        ways = {&p.SpdBtnAutoP, &p.AutoProgramming1};
        break;
    case Command::Program:
        ways = {&p.SpdBtnProg, &p.Programming1};
        break;
    case Command::Verify:
        ways = {&p.SpdBtnVerify, &p.Verification1};
        break;
    case Command::Download:
    case Command::Watch:
        ways = {&p.SpdBtnDownLoad, &p.DownloadToProgrammer1};
        break;
    case Command::Erase:
        ways = {&p.SpdBtnErase, &p.EraseChip1};
        break;
    case Command::Blank:
        ways = {&p.SpdBtnBlkChk, &p.BlankCheck1};
        break;
    case Command::Id:
    case Command::Detect:
        ways = {&p.ReadChipIDandStatus1, &p.ReadChipIDandStatus1};
        break;
    case Command::Read:
        ways = {&p.SpeedButtonRD, &p.ReadTargetChipMemory1};
        break;
    case Command::WriteAddress:
        ways = {&p.AddressWrite1, &p.AddressWrite1};
        break;
    case Command::Firmware:
        started_ = SteadyClock::now();
        phase_ = Phase::Running;
        StartFirmwareUpgrades();
        if (!Running()) CommandEnded();
        return;
    case Command::None:
    case Command::List:
    case Command::Chips:
    case Command::Records:
    case Command::Doctor:
    case Command::ProjectSave:
    case Command::Serve:
        Finish(2);
        return;
    }
    Button* entry = ways[0]->visible ? ways[0] : ways[1];
    if (!entry->visible) {
        Say(Fmt(msg::CliNotForChip.en, CommandName(o_.command), st_.panel.MCUNameEdit.text.c_str()));
        Finish(2);
        return;
    }
    const bool channel1Only = o_.command == Command::Read || o_.command == Command::Id ||
                              o_.command == Command::Detect || o_.command == Command::WriteAddress;
    for (int n = 1; n <= 2; ++n) {
        ChannelResult& r = results_[static_cast<size_t>(n - 1)];
        const ProgrammerChannel& ch = st_.Channel(n);
        const bool notFound = r.notFound;
        r = ChannelResult{};
        r.notFound = notFound;
        r.started = Eligible(st_, ch) && (n == 1 || !channel1Only);
    }
    started_ = SteadyClock::now();
    phase_ = Phase::Running;
    entry_ = entry;
    if (o_.checkId && !IsFlash(ClassOf(ChipCatalogue()[static_cast<size_t>(*chooser_.row)].FamilyCode))) {
        // An EEPROM answers no JEDEC ID: there is nothing to check it by.
        Say(Fmt(msg::ChipIdNotForFamily(E()), st_.panel.MCUNameEdit.text.c_str()));
        Finish(2);
        return;
    }
    if (o_.checkId) {
        // The chip says what it is before anything is erased or written.
        checkingId_ = true;
        for (int n = 1; n <= 2; ++n)
            if (results_[static_cast<size_t>(n - 1)].started)
                st_.Guarded([this, n] { StartChipIdRead(st_, st_.Channel(n)); });
        Follow();
        if (!Running()) CommandEnded();
        return;
    }
    Launch();
}

// judgeEnd: end the command here when nothing started; the caller may judge it itself.
void Session::Launch(bool judgeEnd) {
    Panel& p = st_.panel;
    Button* entry = entry_;
    // An automatic run that must not touch a chip holding data checks each chip first:
    // the programmer is only told to report such a chip, and a script must not have it
    // overwritten on the strength of a setting it may not honour.
    Button* blank = p.SpdBtnBlkChk.visible ? &p.SpdBtnBlkChk : &p.BlankCheck1;
    if (o_.command == Command::Auto && p.EnBlankChk.checked && p.ChkBoxNotBLK.checked && blank->visible) {
        blankFirst_ = true;
        blank->Click();
    } else {
        entry->Click();
    }
    Follow();
    if (judgeEnd && !Running()) CommandEnded();
}

// The chips found blank go on to the automatic run; the others have failed already.
void Session::AutoAfterBlankCheck() {
    blankFirst_ = false;
    std::array<bool, 2> held{};
    for (size_t i = 0; i < 2; ++i) {
        ChannelResult& r = results_[i];
        if (!r.started || !Succeeded(i)) {
            // Left out of the run by taking it out of the channels that may take it.
            ProgrammerChannel& ch = st_.Channel(static_cast<int>(i) + 1);
            held[i] = ch.Connected;
            ch.Connected = false;
            continue;
        }
        r.outcome.reset();
    }
    Panel& p = st_.panel;
    Button* entry = p.SpdBtnAutoP.visible ? &p.SpdBtnAutoP : &p.AutoProgramming1;
    entry->Click();
    for (size_t i = 0; i < 2; ++i)
        if (held[i]) st_.Channel(static_cast<int>(i) + 1).Connected = true;
    Follow();
}

int Session::Outcome() const {
    if (o_.command == Command::Firmware) {
        bool any = false;
        for (size_t i = 0; i < 2; ++i) {
            if (upgrade_[i] == Upgrade::None) continue;
            any = true;
            if (upgrade_[i] != Upgrade::Ok) return 1;
        }
        return any ? 0 : 1;
    }
    for (size_t i = 0; i < 2; ++i)
        if (Wanted(static_cast<int>(i) + 1) && upgrade_[i] == Upgrade::Failed) return 1;
    bool any = false;
    for (size_t i = 0; i < 2; ++i) {
        if (!results_[i].started) continue;
        any = true;
        if (!Succeeded(i)) return 1;
    }
    return any ? 0 : 1;
}

// The chips whose ID fits go on to the command; the others are refused, untouched.
void Session::IdChecked() {
    checkingId_ = false;
    const ChipRow& chosen = ChipCatalogue()[static_cast<size_t>(*chooser_.row)];
    std::array<bool, 2> held{};
    bool any = false;
    for (size_t i = 0; i < 2; ++i) {
        ChannelResult& r = results_[i];
        if (!r.started) continue;
        ProgrammerChannel& ch = st_.Channel(static_cast<int>(i) + 1);
        std::optional<std::string> refusal;
        if (!r.outcome || !r.outcome->ok)
            refusal = Fmt(msg::ChipIdNotRead(E()), ch.Number);
        else
            refusal = ChipIdRefusal(chosen, ch, E());
        if (refusal) {
            Say(*refusal);
            r.refusal = *refusal;
            held[i] = ch.Connected;
            ch.Connected = false;
            continue;
        }
        r.outcome.reset();
        any = true;
    }
    if (any) Launch(false);
    for (size_t i = 0; i < 2; ++i)
        if (held[i]) st_.Channel(static_cast<int>(i) + 1).Connected = true;
    Follow();
}

void Session::CommandEnded() {
    if (checkingId_) {
        IdChecked();
        if (Running()) return;
    }
    if (blankFirst_) {
        bool any = false;
        for (size_t i = 0; i < 2; ++i)
            any |= results_[i].started && Succeeded(i);
        if (any) {
            AutoAfterBlankCheck();
            if (Running()) return;
        }
        blankFirst_ = false;
    }
    ended_ = SteadyClock::now();
    if (o_.command == Command::Firmware)
        for (size_t i = 0; i < 2; ++i)
            results_[i].started = upgrade_[i] != Upgrade::None;
    int code = Outcome();
    if (o_.command == Command::Detect && code == 0) {
        // The Read ID line and its meaning are out; a script is told by the status.
        const std::optional<std::array<uint8_t, 2>>& id = st_.channel1.LastChipId;
        // The JSON says failed, with the reason, as the status does.
        if (!id) {
            results_[0].refusal = Fmt(msg::ChipIdNotForFamily(E()), st_.panel.MCUNameEdit.text.c_str());
            Say(results_[0].refusal);
            code = 1;
        } else if (NoChipId(IdBytes{(*id)[0], (*id)[1]})) {
            results_[0].refusal = Fmt(msg::ChipIdNoChip(E()), uint32_t{(*id)[0]}, uint32_t{(*id)[1]});
            code = 1;
        }
    }
    if (o_.command == Command::Read && code == 0) {
        const uint32_t size = st_.load.ReadSize;
        try {
            ReplaceFileAtomically(o_.output, st_.buffer.data(), size);
            Say(Fmt(msg::CliReadSaved.en, o_.output.c_str(), size));
        } catch (const FileError& e) {
            Say(e.what());
            code = 1;
        }
    }
    if (o_.command == Command::Watch && code == 0) {
        // The job is on the programmers: from now on they start each chip themselves.
        phase_ = Phase::Watching;
        completions_ = watchBase_ = st_.link.OkTotal + st_.link.NgTotal;
        return;
    }
    Finish(code);
}

void Session::PrintList() {
    const auto& items = st_.panel.ComboBoxCOM.items;
    for (size_t i = 0; i < items.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const bool searched = i < 2;
        const bool found = searched && st_.Channel(n).Connected;
        std::string ident = searched ? st_.Channel(n).Identification : std::string();
        // A programmer upgraded at identification has not named itself since.
        if (ident.empty() && searched && upgrade_[i] == Upgrade::Ok)
            ident = Fmt(msg::CliFirmwareUpgraded.en, n, st_.firmware.VersionText().c_str());
        if (o_.json) {
            std::printf("{\"channel\":%d,\"port\":%s,\"connected\":%s,\"identification\":%s}\n",
                        searched ? n : 0, JsonString(items[i]).c_str(), found ? "true" : "false",
                        found ? JsonString(ident).c_str() : "null");
        } else if (searched) {
            std::printf("C%d %s %s\n", n, TerminalText(items[i]).c_str(),
                        found ? TerminalText(ident).c_str() : T(msg::NoDeviceFound));
        } else {
            std::printf("-- %s (two programmers at most are used)\n", items[i].c_str());
        }
    }
    if (items.empty()) {
        // An empty list is an answer too: a script reading JSON gets one with its reason.
        if (o_.json)
            std::printf("{\"ports\":[],\"reason\":%s}\n", JsonString(T(msg::NoDeviceAvalible)).c_str());
        else
            std::printf("%s\n", T(msg::NoDeviceAvalible));
    }
    std::fflush(stdout);
}

std::string ByteList(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string out = "[";
    for (size_t i = from; i < from + count; ++i)
        out += (i > from ? "," : "") + std::to_string(i < bytes.size() ? bytes[i] : 0);
    return out + "]";
}

std::string IdBytesJson(const ProgrammerChannel& ch, bool spiEeprom) {
    const std::vector<uint8_t>& a = ch.LastIdAnswer;
    if (spiEeprom) return ",\"status\":" + ByteList(a, 0, 1) + ",\"id_page\":" + ByteList(a, 2, 128);
    const std::vector<uint8_t> id = {a.size() > 1 ? a[1] : uint8_t{0}, a.empty() ? uint8_t{0} : a[0]};
    return ",\"id\":" + ByteList(id, 0, 2) + ",\"status\":" + ByteList(a, 4, 2);
}

// The commands whose JSON tells the sums of an image: those that send one, and the read,
// which fills the buffer with the chip's.
bool UsesData(Command c) {
    return c == Command::Auto || c == Command::Program || c == Command::Verify || c == Command::Download ||
           c == Command::Watch || c == Command::Read;
}

void Session::PrintJson() {
    const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - started_).count();
    const auto& items = st_.panel.ComboBoxCOM.items;
    for (size_t i = 0; i < 2; ++i) {
        const ChannelResult& r = results_[i];
        if (!r.started) continue;
        const ProgrammerChannel& ch = i == 0 ? st_.channel1 : st_.channel2;
        const bool ok = Succeeded(i);
        const std::optional<OperationOutcome>& out = r.outcome;
        const std::string text = !r.refusal.empty() ? r.refusal
                                 : !out             ? T(msg::OperationFailed)
                                 : out->notBlank    ? out->text
                                 : ok               ? T(msg::OperationSuccess)
                                                    : out->text;
        // Only a command that works with an image has sums to tell: the others would
        // show those of an empty buffer.
        std::string sums;
        if (UsesData(o_.command)) {
            sums = Fmt(",\"checksums\":{\"chip_acc32\":\"0x%0.8x\",\"chip_acc16\":\"0x%0.4x\","
                       "\"chip_crc16\":\"0x%0.4x\"",
                       st_.sums.ChipAcc32, uint32_t{st_.sums.ChipAcc16}, uint32_t{st_.sums.ChipCrc16});
            if (st_.load.DataLoaded) sums += Fmt(",\"file_acc\":\"0x%0.8x\"", st_.load.FileAccSum);
            sums += "}";
        }
        const long long ms = out ? static_cast<long long>(out->elapsedMs) : static_cast<long long>(runMs);
        // A script that reads the chip's identification gets its bytes, in the order the
        // line shows them.
        if ((o_.command == Command::Id || o_.command == Command::Detect) && ok)
            sums += IdBytesJson(ch, ClassOf(st_.chip.FamilyCode) == ChipClass::SpiEeprom);
        std::printf(
            "{\"channel\":%d,\"port\":%s,\"operation\":\"%s\",\"result\":\"%s\",\"code\":%s,\"text\":%s,"
            "\"ok\":%d,\"ng\":%d%s,\"elapsed_ms\":%lld}\n",
            static_cast<int>(i) + 1, i < items.size() ? JsonString(items[i]).c_str() : "null",
            CommandName(o_.command), ok ? "success" : "failed",
            out && !ok && out->code ? std::to_string(*out->code).c_str() : "null", JsonString(text).c_str(),
            ch.OkCount, ch.NgCount, sums.c_str(), static_cast<long long>(ms));
    }
    std::fflush(stdout);
}

void Session::Finish(int code) {
    if (phase_ == Phase::Done) return;
    const bool operated = phase_ == Phase::Running || phase_ == Phase::Watching;
    if (phase_ == Phase::Running) ended_ = SteadyClock::now();
    phase_ = Phase::Done;
    timer1_.stop();
    timer2_.stop();
    bar_.Clear();
    // The end requests written with the last answers, and the rest of a stream broken
    // off by a signal, leave before the ports close.
    CloseDrained(port1_);
    CloseDrained(port2_);
    st_.Guarded([this] { FormClose(st_); });
    Follow();
    if (!o_.logFile.empty()) {
        std::string all;
        for (const std::string& line : st_.panel.InfoMemo.lines)
            all += line + "\n";
        try {
            ReplaceFileAtomically(o_.logFile, all.data(), all.size());
        } catch (const FileError& e) {
            Say(Fmt(msg::CliLogNotWritten.en, e.what()));
            if (code == 0) code = 1;
        }
    }
    if (o_.json && operated) PrintJson();
    exitCode_ = code;
    QCoreApplication::exit(code);
}

int Session::Run() {
    if (!Prepare()) return 2;
    if (o_.command == Command::ProjectSave) return SaveProject();
    timer1_.setTimerType(Qt::PreciseTimer);
    timer1_.setInterval(10);
    QObject::connect(&timer1_, &QTimer::timeout, [this] { Tick(); });
    timer2_.setInterval(170);
    QObject::connect(&timer2_, &QTimer::timeout, [this] {
        st_.Guarded([this] { Timer2Timer(st_); });
        Follow();
    });
    if (sigFd_ >= 0) {
        signals_ = std::make_unique<QSocketNotifier>(sigFd_, QSocketNotifier::Read);
        QObject::connect(signals_.get(), &QSocketNotifier::activated, [this] {
            signalfd_siginfo info{};
            if (read(sigFd_, &info, sizeof info) <= 0) return;
            Say(msg::CliInterrupted.en);
            Finish(o_.command == Command::Watch && phase_ == Phase::Watching
                       ? (st_.link.NgTotal > 0 ? 1 : 0)
                       : 128 + static_cast<int>(info.ssi_signo));
        });
    }
    timer1_.start();
    timer2_.start();
    phase_ = Phase::Searching;
    st_.panel.BitBtnFindCOM.Click();
    Follow();
    if (phase_ == Phase::Done) return exitCode_;
    OpenRecords();
    QCoreApplication::exec();
    return exitCode_;
}

std::string SizeText(uint32_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return Fmt("%u MiB", bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0) return Fmt("%u KiB", bytes / 1024);
    return Fmt("%u B", bytes);
}

} // namespace

int RunSession(const Options& options, int sigFd) {
    Session s(options, sigFd);
    return s.Run();
}

int ListChips(const Options& o) {
    const Edition e = o.chinese ? Edition::Chinese : Edition::English;
    int shown = 0;
    for (const ChipRow& row : ChipCatalogue()) {
        const std::string& pattern = o.pattern;
        bool match = pattern.empty();
        if (!match && pattern.find_first_of("*?[") != std::string::npos)
            match = fnmatch(pattern.c_str(), row.Caption, FNM_CASEFOLD) == 0;
        else if (!match)
            match = strcasestr(row.Caption, pattern.c_str()) != nullptr;
        if (!match) continue;
        ++shown;
        std::string name = row.Caption;
        name.resize(std::max<size_t>(name.size(), 16), ' ');
        std::string group = MenuCaption(row.In, e);
        std::printf("%s %s | %s | %s 0x%02X | %s\n", name.c_str(), group.c_str(),
                    SizeText(row.ChipSize).c_str(), ClassText(ClassOf(row.FamilyCode)),
                    static_cast<unsigned>(row.FamilyCode), row.LowVoltage ? "1.8V" : "3.3V");
    }
    if (shown == 0) std::fprintf(stderr, "%s\n", Fmt(msg::CliNoChipMatches.en, o.pattern.c_str()).c_str());
    return shown > 0 ? 0 : 1;
}

} // namespace tqv::cli
