// The operations against tolvanqv-sim --paced, which moves bytes at the line rate of
// 2,000,000 baud with 11 bits a byte (start, 8 data, 2 stop): 181,818 bytes/s each way.
// Each figure is the elapsed time of an operation against the time the line needs for
// the bytes that operation moved, measured in the same run:
//  - Auto on a 4 MiB flash (erase, streamed programming, verification), on one channel and
//    on two at once; the streamed programming also waits for Timer2's fixed pace of one
//    32 KiB chunk per 170 ms, so that bound is printed beside the line's;
//  - a streamed read of the 4 MiB (channel 1);
//  - the block download of a 256 KiB image, each 4 KiB request answered before the next,
//    on one channel and on two at once;
//  - the host's processor time (getrusage) during each, as a share of one core, and with
//    two programmers attached and nothing running.
// The Station runs as in the program: its two ticks every 10 ms and 170 ms, a stream's
// first chunk sent on the programmer's acknowledgement, and its ports on the
// pseudo-terminals the simulator serves. The ports here are a small poll loop of this
// benchmark's own, as lean as the windows' event loop but without it; what Qt and the
// windows add is not in these figures.

#include "app/station.h"
#include "app/supervision.h"
#include "bench/bench_util.h"
#include "chips/chip_catalogue.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/line_clock.h"
#include "core/texts.h"
#include "data/data_reports.h"
#include "tests/support/quiet_seams.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace tqv;
using Clock = std::chrono::steady_clock;

constexpr double LineRate = 2000000.0 / 11.0; // bytes per second, each direction
constexpr int Timer1Ms = 10;
constexpr int Timer2Ms = 170;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A serial port on a pseudo-terminal: raw, non-blocking, writes queued and drained when
// the line takes them, reads handed on in chunks of at most 2048 bytes, as the program's
// own adapter does. Counts the bytes both ways.
class PtyPort : public SerialPort {
public:
    ~PtyPort() override { CloseLine(); }
    void SetListener(SerialListener* l) override { listener_ = l; }
    void Open(const std::string& name) override {
        Close();
        fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw SerialError(Fmt(msg::SerialOpenError.en, name.c_str(), std::strerror(errno)));
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, B2000000);
        cfsetospeed(&t, B2000000);
        t.c_cflag |= CSTOPB | CLOCAL | CREAD;
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        tcsetattr(fd_, TCSANOW, &t);
        tcflush(fd_, TCIOFLUSH);
    }
    void Close() override { CloseLine(); }
    bool IsOpen() const override { return fd_ >= 0; }
    bool Write(const uint8_t* data, size_t length) override {
        if (fd_ < 0 || length == 0) return false;
        if (outPos_ > (1u << 20)) {
            out_.erase(out_.begin(), out_.begin() + static_cast<long>(outPos_));
            outPos_ = 0;
        }
        out_.insert(out_.end(), data, data + length);
        written += length;
        Drain();
        peakQueued = std::max(peakQueued, BytesToWrite());
        return true;
    }
    // As the program's adapter counts them: queued here or in the tty.
    uint64_t BytesHeldInHost() const override {
        if (fd_ < 0) return 0;
        uint64_t queued = out_.size() - outPos_;
        int inDriver = 0;
        if (::ioctl(fd_, TIOCOUTQ, &inDriver) == 0 && inDriver > 0) queued += static_cast<uint64_t>(inDriver);
        return queued;
    }
    // Those, or what the line's rate says cannot have crossed yet.
    uint64_t BytesToWrite() const override {
        if (fd_ < 0) return 0;
        return std::max(BytesHeldInHost(), line_.Left(NowNs()));
    }
    static int64_t NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    // The most the host held unsent just after a write: what a stream piles up.
    uint64_t peakQueued = 0;

    int Fd() const { return fd_; }
    bool Pending() const { return outPos_ < out_.size(); }
    void Drain() {
        while (fd_ >= 0 && outPos_ < out_.size()) {
            const ssize_t n = ::write(fd_, out_.data() + outPos_, out_.size() - outPos_);
            if (n <= 0) return; // EAGAIN: POLLOUT says when the line takes more
            outPos_ += static_cast<size_t>(n);
            // As the program's port: the line's time starts when the driver has the bytes.
            line_.Wrote(static_cast<uint64_t>(n), NowNs());
        }
    }
    void Receive() {
        uint8_t chunk[2048];
        for (;;) {
            if (fd_ < 0) return;
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) {
                if (n < 0 && errno == EIO && listener_) listener_->OnRequestHangup();
                return;
            }
            received += static_cast<size_t>(n);
            if (listener_) listener_->OnReceiveData(chunk, static_cast<size_t>(n));
            if (afterReceive) afterReceive();
        }
    }

    uint64_t written = 0;
    uint64_t received = 0;
    std::function<void()> afterReceive;

private:
    // Close without the virtual call, so the destructor can use it too.
    void CloseLine() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        out_.clear();
        outPos_ = 0;
    }

    int fd_ = -1;
    SerialListener* listener_ = nullptr;
    LineClock line_;
    std::vector<uint8_t> out_;
    size_t outPos_ = 0;
};

class ListedPorts : public PortSource {
public:
    std::vector<std::string> paths;
    std::vector<std::string> ListCandidates() override { return paths; }
    bool TestOpen(const std::string& name) override {
        const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
};

// Message boxes end up on standard error: none is expected while operating.
struct LoudUi : UiEffects {
    int boxes = 0;
    void MessageBox(BoxIcon, const std::string& text) override {
        ++boxes;
        std::fprintf(stderr, "message box: %s\n", text.c_str());
    }
    void SetClipboardText(const std::string&) override {}
};

// The read-size dialog answered with the whole chip.
struct WholeChipDialogs : Dialogs {
    Station* st = nullptr;
    void ShowModal(ControlSet& window) override {
        if (st && &window == &st->rdSet) {
            st->rdSet.RadioBtnRCP.SetChecked(true);
            st->rdSet.BitBtn1.Click();
        }
    }
};

class RowChooser : public ChipChooser {
public:
    int next = -1;
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    std::optional<int> ChooseChip(int, int) override {
        if (next < 0) return std::nullopt;
        return std::exchange(next, -1);
    }
};

// The event loop: the two ports, the two supervision ticks at their fixed intervals (a
// late tick is skipped, not queued, as a timer of the windows does) and deferred calls.
class Loop : public Scheduler {
public:
    Loop(Station& st, PtyPort& p1, PtyPort& p2) : st_(st), ports_{&p1, &p2} {}
    void After(int ms, std::function<void()> call) override {
        calls_.push_back({Clock::now() + std::chrono::milliseconds(ms), std::move(call)});
    }
    // Runs until done() holds or the time is up; false on the time-out.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const auto end = Clock::now() +
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!done()) {
            const auto now = Clock::now();
            if (now >= end) return false;
            Step(std::min(end, NextDue()));
        }
        return true;
    }

private:
    struct Call {
        Clock::time_point at;
        std::function<void()> fn;
    };
    Clock::time_point NextDue() const {
        auto due = std::min(next1_, next2_);
        for (const Call& c : calls_)
            due = std::min(due, c.at);
        return due;
    }
    void Step(Clock::time_point until) {
        pollfd fds[2];
        nfds_t n = 0;
        PtyPort* owners[2];
        for (PtyPort* p : ports_) {
            if (p->Fd() < 0) continue;
            fds[n] = {p->Fd(), static_cast<short>(POLLIN | (p->Pending() ? POLLOUT : 0)), 0};
            owners[n++] = p;
        }
        const auto wait = std::max(Clock::duration::zero(), until - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (ppoll(fds, n, &ts, nullptr) > 0) {
            for (nfds_t i = 0; i < n; ++i) {
                if (fds[i].revents & POLLOUT) owners[i]->Drain();
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) owners[i]->Receive();
            }
            // As the programs do after each serial event: an acknowledged stream has its
            // first chunk now.
            st_.Guarded([this] { FeedStartedStreams(st_); });
        }
        const auto now = Clock::now();
        if (now >= next1_) {
            Timer1Timer(st_);
            next1_ = Advance(next1_, Timer1Ms, now);
        }
        if (now >= next2_) {
            Timer2Timer(st_);
            next2_ = Advance(next2_, Timer2Ms, now);
        }
        for (size_t i = 0; i < calls_.size();) {
            if (calls_[i].at > now) {
                ++i;
                continue;
            }
            auto fn = std::move(calls_[i].fn);
            calls_.erase(calls_.begin() + static_cast<long>(i));
            st_.Guarded(fn);
        }
    }
    static Clock::time_point Advance(Clock::time_point due, int ms, Clock::time_point now) {
        due += std::chrono::milliseconds(ms);
        return due > now ? due : now + std::chrono::milliseconds(ms);
    }

    Station& st_;
    PtyPort* ports_[2];
    Clock::time_point next1_ = Clock::now();
    Clock::time_point next2_ = Clock::now();
    std::deque<Call> calls_;
};

// tolvanqv-sim --paced as a child process.
class Simulator {
public:
    Simulator(const std::string& path, int programmers) {
        int fds[2];
        if (pipe(fds) != 0) return;
        char logName[] = "/tmp/tqv_bench_sim_XXXXXX";
        const int logFd = mkstemp(logName);
        if (logFd >= 0) logPath_ = logName;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            if (logFd >= 0) dup2(logFd, 2); // the -v log, which stamps when the programmer had what
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string count = std::to_string(programmers);
            execl(path.c_str(), path.c_str(), "--paced", "-v", "--programmers", count.c_str(), nullptr);
            _exit(127);
        }
        ::close(fds[1]);
        if (logFd >= 0) ::close(logFd);
        std::string text;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (paths.size() < static_cast<size_t>(programmers) && Clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            // Whole lines only: a path may still be on its way.
            paths.clear();
            std::istringstream in(text.substr(0, text.rfind('\n') + 1));
            std::string line;
            while (std::getline(in, line))
                if (const size_t on = line.rfind(" on "); on != std::string::npos)
                    paths.push_back(line.substr(on + 4));
        }
        out_ = fds[0];
    }
    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (!logPath_.empty()) ::unlink(logPath_.c_str());
    }
    std::vector<std::string> paths;

    // The monotonic time (ms) at which programmer n last had a whole stream; < 0: never.
    double StreamProgrammedAt(int n) const {
        std::ifstream in(logPath_);
        const std::string mark = "tolvanqv-sim: programmer " + std::to_string(n) + ": stream programmed, ";
        double at = -1;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(mark, 0) == 0)
                if (const size_t p = line.rfind(" at "); p != std::string::npos)
                    at = std::strtod(line.c_str() + p + 4, nullptr);
        return at;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string logPath_;
};

std::string SimPath() {
    if (const char* env = std::getenv("TQV_SIM")) return env;
    return TQV_BINARY_DIR "/sim/tolvanqv-sim";
}

int CatalogueRow(const char* caption) {
    const auto rows = ChipCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::strcmp(rows[i].Caption, caption) == 0) return static_cast<int>(i);
    return -1;
}

// What one channel did during one measured operation.
struct ChannelRun {
    double seconds = 0;
    uint64_t out = 0; // bytes host to programmer
    uint64_t in = 0;  // bytes programmer to host
    bool ok = false;
    uint64_t peakQueued = 0; // the most the host held unsent
    // The line carries both directions at once: a stream can take no less than its busier
    // direction's time.
    double LineSeconds() const { return static_cast<double>(std::max(out, in)) / LineRate; }
    // When each request waits for the answer to the one before, the directions take
    // turns, and the line allows the sum of both.
    double TurnsSeconds() const { return static_cast<double>(out + in) / LineRate; }
};

struct Run {
    std::vector<ChannelRun> channels;
    double wall = 0;
    double cpu = 0;
    double CpuShare() const { return wall > 0 ? cpu / wall : 0; }
};

// A Station on the simulator's programmers, as the program runs it.
class Bench {
public:
    explicit Bench(int programmers) : sim_(SimPath(), programmers), programmers_(programmers) {
        seams_.scheduler = &loop_;
        dialogs_.st = &st_;
        st_.chipChooser = &chooser_;
        ports_.paths = sim_.paths;
        st_.InitRunState();
        st_.linkCtx.outcomes.push_back(&ends_);
    }

    bool Connect() {
        if (sim_.paths.size() != static_cast<size_t>(programmers_)) return false;
        st_.panel.BitBtnFresh.Click();
        st_.panel.BitBtnFindCOM.Click();
        return loop_.RunUntil([this] { return st_.link.DevicesFound == programmers_; }, 15);
    }
    bool Choose(const char* caption) {
        chooser_.next = CatalogueRow(caption);
        st_.panel.DevButton.Click();
        if (st_.load.ChipSelected && st_.chip.ChipName == caption) return true;
        std::fprintf(stderr, "could not choose the chip %s\n", caption);
        return false;
    }
    // A random image of the whole chip, as a file load leaves it.
    void Load(uint32_t seed) {
        std::mt19937 gen(seed);
        for (uint32_t i = 0; i < st_.chip.ChipSize; ++i)
            st_.buffer[i] = static_cast<uint8_t>(gen());
        st_.load.RangeStart = 0;
        st_.load.RangeEnd = st_.chip.ChipSize - 1;
        st_.load.FileDataSize = st_.chip.ChipSize;
        st_.load.DataLoaded = true;
        DataRecords d = st_.Data();
        ReportChipRange(d);
    }

    // Presses the command and runs until every channel it started is idle again.
    Run Measure(Button& command, int channels, double timeout) {
        Run run;
        run.channels.resize(static_cast<size_t>(channels));
        std::vector<Clock::time_point> ends(static_cast<size_t>(channels));
        std::vector<bool> finished(static_cast<size_t>(channels), false);
        PtyPort* ports[2] = {&port1_, &port2_};
        uint64_t out0[2], in0[2];
        for (int i = 0; i < 2; ++i) {
            out0[i] = ports[i]->written, in0[i] = ports[i]->received;
            ports[i]->peakQueued = 0;
        }
        const size_t lines0 = st_.panel.InfoMemo.lines.size();
        const int boxes0 = ui_.boxes;
        // Every operation here ends with bytes from the programmer: the moment is taken
        // where they arrive, not when the loop next looks.
        auto check = [&] {
            for (int i = 0; i < channels; ++i)
                if (!finished[size_t(i)] && Idle(st_.Channel(i + 1))) {
                    finished[size_t(i)] = true;
                    ends[size_t(i)] = Clock::now();
                }
        };
        port1_.afterReceive = port2_.afterReceive = check;
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        command.Click();
        loop_.RunUntil(
            [&] {
                // A stream ends on a tick, once its last byte has left: no byte arrives then.
                check();
                return std::all_of(finished.begin(), finished.end(), [](bool f) { return f; });
            },
            timeout);
        const auto t1 = Clock::now();
        run.cpu = CpuSeconds() - cpu0;
        run.wall = Seconds(t1 - t0);
        port1_.afterReceive = port2_.afterReceive = nullptr;
        for (int i = 0; i < channels; ++i) {
            ChannelRun& c = run.channels[size_t(i)];
            c.seconds = finished[size_t(i)] ? Seconds(ends[size_t(i)] - t0) : run.wall;
            c.out = ports[i]->written - out0[i];
            c.in = ports[i]->received - in0[i];
            c.peakQueued = ports[i]->peakQueued;
            c.ok = finished[size_t(i)] && !Failed(i + 1, lines0) && ui_.boxes == boxes0;
        }
        return run;
    }
    // Nothing running for this long: the share of a core the attached programmers cost.
    double IdleCpuShare(double seconds) {
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        loop_.RunUntil([] { return false; }, seconds);
        return (CpuSeconds() - cpu0) / Seconds(Clock::now() - t0);
    }

    Station& St() { return st_; }
    const Simulator& Sim() const { return sim_; }
    // The monotonic time (ms) of channel n's last end, from the outcome itself.
    double EndedAt(int n) const { return ends_.at.at(static_cast<size_t>(n - 1)); }

private:
    struct Ends : OutcomeListener {
        std::array<double, 2> at{};
        void OperationEnded(const OperationOutcome& o) override {
            at.at(static_cast<size_t>(o.channel - 1)) =
                std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
        }
    } ends_;

    bool Idle(const ProgrammerChannel& ch) const {
        return !ch.Busy && !ch.Streaming && !(ch.Number == 1 && st_.link.RawReadActive);
    }
    bool Failed(int channel, size_t fromLine) const {
        const std::string failed = "C" + std::to_string(channel) + ": " + st_.env.T(msg::OperationFailed);
        const auto& lines = st_.panel.InfoMemo.lines;
        for (size_t i = fromLine; i < lines.size(); ++i)
            if (lines[i].find(failed) != std::string::npos || lines[i].find("Time Out") != std::string::npos)
                return true;
        return false;
    }

    Simulator sim_;
    int programmers_;
    quiet::QuietWorld quiet_;
    LoudUi ui_;
    WholeChipDialogs dialogs_;
    PtyPort port1_, port2_;
    ListedPorts ports_;
    Seams seams_{ui_, quiet_, quiet_, quiet_, dialogs_, port1_, port2_, ports_};
    Station st_{Edition::English, seams_};
    Loop loop_{st_, port1_, port2_};
    RowChooser chooser_;
};

bool allMet = true;

void Target(bool met) {
    if (!met) allMet = false;
}

// A goal of the run: its GOAL line for scripts/bench.sh, and the run's verdict.
void Goal(const std::string& name, double figure, const char* relation, double goal) {
    Target(tqv::bench::Goal(name, figure, relation, goal));
}

// The name of a figure: what, on how many channels, which channel.
std::string Name(const char* what, unsigned kib, int channels, size_t channel) {
    return std::string(what) + "-" + std::to_string(kib) + "KiB-" + std::to_string(channels) + "ch-c" +
           std::to_string(channel + 1);
}

const char* Mark(bool met) {
    return met ? "" : "  << MISSED";
}

void PrintCpu(const Run& run, int channels, const std::string& what) {
    const double share = run.CpuShare() * 100.0;
    const double perChannel = share / channels;
    std::printf(
        "    host CPU: %.2f s in %.2f s = %.3f %% of one core, %.3f %% per channel (target < 1 %%)%s\n",
        run.cpu, run.wall, share, perChannel, Mark(perChannel < 1.0));
    Goal(what + "-cpu-per-channel-pct", perChannel, "<=", 1.0);
}

bool AllOk(const Run& run) {
    return std::all_of(run.channels.begin(), run.channels.end(), [](const ChannelRun& c) { return c.ok; });
}

// Auto on the 4 MiB flash: erase, streamed programming, verification.
void StreamedProgramming(Bench& b, int channels) {
    Station& st = b.St();
    st.panel.EnEraseChk.SetChecked(true);
    const Run run = b.Measure(st.panel.SpdBtnAutoP, channels, 120);
    // One chunk per 170 ms tick, one tick per started 32 KiB and one to end.
    const uint32_t ticks = (st.chip.SizeKiB + 31) / 32 + 1;
    const double pump = ticks * (Timer2Ms / 1000.0);
    std::printf("Auto (erase, streamed programming, verify), %u KiB, %d channel%s at once%s:\n",
                st.chip.SizeKiB, channels, channels > 1 ? "s" : "", AllOk(run) ? "" : "  << FAILED");
    Target(AllOk(run));
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const ChannelRun& c = run.channels[i];
        const double line = c.LineSeconds();
        const double bound = std::max(line, pump);
        const double ratio = c.seconds / bound;
        std::printf(
            "    channel %zu: %.3f s for %llu + %llu bytes; line-bound %.3f s (x %.4f), Timer2 pace %.3f s "
            "(x %.4f); against the larger: %.4f (target <= 1.03)%s\n",
            i + 1, c.seconds, static_cast<unsigned long long>(c.out), static_cast<unsigned long long>(c.in),
            line, c.seconds / line, pump, c.seconds / pump, ratio, Mark(ratio <= 1.03));
        Goal(Name("auto-erase", st.chip.SizeKiB, channels, i), ratio, "<=", 1.03);
        // No transfer can beat the line: a figure below it would be the measurement's fault.
        Goal(Name("auto-erase-not-beyond-line", st.chip.SizeKiB, channels, i), c.seconds / line, ">=", 1.0);
    }
    PrintCpu(run, channels, Fmt("auto-erase-%uKiB-%dch", st.chip.SizeKiB, channels));
}

// Program (no verification) and Auto without an erase: the stream is the whole operation,
// so its end is where an early success would show. The margin is from the moment the
// programmer had the last chunk (the simulator's log) to the success.
void StreamedJob(Bench& b, Button& command, const char* what, int channels) {
    Station& st = b.St();
    st.panel.EnEraseChk.SetChecked(false);
    const Run run = b.Measure(command, channels, 300);
    std::printf("%s, %u KiB, %d channel%s at once%s:\n", what, st.chip.SizeKiB, channels,
                channels > 1 ? "s" : "", AllOk(run) ? "" : "  << FAILED");
    Target(AllOk(run));
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const ChannelRun& c = run.channels[i];
        const double line = c.LineSeconds();
        const double ratio = c.seconds / line;
        const double had = b.Sim().StreamProgrammedAt(static_cast<int>(i) + 1);
        const double margin = had < 0 ? -1e9 : b.EndedAt(static_cast<int>(i) + 1) - had;
        std::printf(
            "    channel %zu: %.3f s for %llu + %llu bytes; line-bound %.3f s; ratio %.4f (target <= "
            "1.01)%s; "
            "success %.1f ms after the programmer had the last byte (target >= 0)%s; host queue at most %llu "
            "bytes\n",
            i + 1, c.seconds, static_cast<unsigned long long>(c.out), static_cast<unsigned long long>(c.in),
            line, ratio, Mark(ratio <= 1.01), margin, Mark(margin >= 0),
            static_cast<unsigned long long>(c.peakQueued));
        const char* tag = &command == &st.panel.SpdBtnProg ? "program" : "auto";
        Goal(Name(tag, st.chip.SizeKiB, channels, i), ratio, "<=", 1.01);
        Goal(Name(tag, st.chip.SizeKiB, channels, i) + "-not-beyond-line", ratio, ">=", 1.0);
        Goal(Name(tag, st.chip.SizeKiB, channels, i) + "-success-after-last-byte-ms", margin, ">=", 0);
    }
}

void StreamedRead(Bench& b) {
    Station& st = b.St();
    const Run run = b.Measure(st.panel.SpeedButtonRD, 1, 120);
    const ChannelRun& c = run.channels[0];
    const bool whole = st.link.RawReadCount == st.chip.ChipSize;
    const double line = c.LineSeconds();
    const double ratio = c.seconds / line;
    std::printf("streamed read, %u KiB, channel 1%s:\n", st.chip.SizeKiB,
                AllOk(run) && whole ? "" : "  << FAILED");
    std::printf("    %.3f s for %llu + %llu bytes; line-bound %.3f s; ratio %.4f (target <= 1.03)%s\n",
                c.seconds, static_cast<unsigned long long>(c.out), static_cast<unsigned long long>(c.in),
                line, ratio, Mark(ratio <= 1.03));
    Target(AllOk(run) && whole);
    Goal(Name("read", st.chip.SizeKiB, 1, 0), ratio, "<=", 1.03);
    Goal(Name("read", st.chip.SizeKiB, 1, 0) + "-not-beyond-line", ratio, ">=", 1.0);
    PrintCpu(run, 1, Fmt("read-%uKiB-1ch", st.chip.SizeKiB));
}

void BlockDownload(Bench& b, int channels) {
    Station& st = b.St();
    const Run run = b.Measure(st.panel.SpdBtnDownLoad, channels, 60);
    std::printf("block download, %u KiB in 4 KiB requests, %d channel%s at once%s:\n", st.chip.SizeKiB,
                channels, channels > 1 ? "s" : "", AllOk(run) ? "" : "  << FAILED");
    Target(AllOk(run));
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const ChannelRun& c = run.channels[i];
        const double achieved = c.TurnsSeconds() / c.seconds;
        std::printf(
            "    channel %zu: %.3f s for %llu + %llu bytes; the line allows %.3f s; achieved %.4f of it "
            "(target >= 0.9)%s\n",
            i + 1, c.seconds, static_cast<unsigned long long>(c.out), static_cast<unsigned long long>(c.in),
            c.TurnsSeconds(), achieved, Mark(achieved >= 0.9));
        Goal(Name("block-download", st.chip.SizeKiB, channels, i), achieved, ">=", 0.9);
        Goal(Name("block-download-not-beyond-line", st.chip.SizeKiB, channels, i), achieved, "<=", 1.0);
    }
    PrintCpu(run, channels, Fmt("block-download-%uKiB-%dch", st.chip.SizeKiB, channels));
}

// A session on a simulator serving this many programmers; false when it could not start.
bool Session(int programmers) {
    Bench b(programmers);
    if (!b.Connect()) {
        std::fprintf(stderr, "could not connect to %d simulated programmer(s) from %s\n", programmers,
                     SimPath().c_str());
        return false;
    }
    Station& st = b.St();
    if (!b.Choose("W25x32xx")) return false;
    b.Load(1);
    // The programmers take the settings and the image first, as on a production line.
    const Run download = b.Measure(st.panel.SpdBtnDownLoad, programmers, 120);
    std::printf("(streamed download of %u KiB first, %d channel%s: %.3f s, line-bound %.3f s%s)\n",
                st.chip.SizeKiB, programmers, programmers > 1 ? "s" : "", download.channels[0].seconds,
                download.channels[0].LineSeconds(), AllOk(download) ? "" : "  << FAILED");
    StreamedProgramming(b, programmers);
    if (programmers == 1) StreamedRead(b);
    // TQV_BENCH_STREAM_MIB=1,4 leaves the 16 MiB runs (about 5 minutes) out.
    const char* sizes = std::getenv("TQV_BENCH_STREAM_MIB");
    const std::string wanted = sizes ? sizes : "1,4,16";
    for (const auto& [mib, chip] :
         {std::pair{"1", "W25x80xx"}, std::pair{"4", "W25x32xx"}, std::pair{"16", "W25x128xx"}}) {
        if (("," + wanted + ",").find(std::string(",") + mib + ",") == std::string::npos) continue;
        if (!b.Choose(chip)) return false;
        b.Load(3);
        // The short stream start of Auto carries no settings: the download gives them.
        b.Measure(st.panel.SpdBtnDownLoad, programmers, 300);
        StreamedJob(b, st.panel.SpdBtnProg, "Program (streamed)", programmers);
        StreamedJob(b, st.panel.SpdBtnAutoP, "Auto without erase (streamed, verify)", programmers);
    }
    if (!b.Choose("W25x20xx")) return false;
    b.Load(2);
    BlockDownload(b, programmers);
    if (programmers == 2) {
        const double idle = b.IdleCpuShare(5.0) * 100.0;
        std::printf("idle, two programmers attached, 5 s: %.3f %% of one core (target < 0.5 %%)%s\n", idle,
                    Mark(idle < 0.5));
        Goal("poll-loop-idle-pct", idle, "<=", 0.5);
    }
    return true;
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::printf(
        "line rate (2,000,000 baud, 11 bits a byte): %.0f bytes/s each way; Timer2 pace: 32 KiB per %d ms\n"
        "line-bound time of a channel: the larger of the bytes it sent and the bytes it received, as counted "
        "on its pseudo-terminal, x 11 bits / 2,000,000 baud (the line carries both directions at once); for "
        "the block download, whose requests wait for their answers, the sum of the two\n",
        LineRate, Timer2Ms);
    std::printf(
        "ports: this benchmark's own poll loop on the simulator's pseudo-terminals; the processor time "
        "of Qt and the windows is not in these figures\n");
    if (!Session(1) || !Session(2)) return 1;
    return allMet ? 0 : 1;
}
