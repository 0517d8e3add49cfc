// tolvanqv-sim: simulated programmers on pseudo-terminals. One thread, one poll loop.
#include "sim/firmware_maker.h"
#include "sim/sim_cli.h"
#include "sim/sim_programmer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tqv_version.h"

namespace {

using Clock = std::chrono::steady_clock;
using tqv::sim::CliOptions;
using tqv::sim::SimProgrammer;

// 2,000,000 baud with a start bit, 8 data bits and 2 stop bits.
constexpr double LineBytesPerSecond = 2000000.0 / 11.0;
constexpr double BucketBytes = 4096.0;
constexpr int IdleRecheckMs = 50;     // how often a port without a reader is looked at again
constexpr double PacedBurst = 1024.0; // paced bytes move in bursts of this, not a few at a time

int signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
    const uint8_t b = static_cast<uint8_t>(sig);
    const int saved = errno;
    (void)!write(signalPipe[1], &b, 1);
    errno = saved;
}

// Bytes a direction may move now, refilled at the line rate. A line saves nothing up
// while it has nothing to carry: the bucket fills only while bytes wait, from empty, so
// the first bytes after a pause pay for their own time on the line as a real line makes
// them, and no transfer crosses faster than the baud rate allows.
struct Bucket {
    double tokens = 0;
    bool waited = false; // bytes were waiting at the last refill
    Clock::time_point last = Clock::now();
    void Refill(Clock::time_point now, bool waiting) {
        if (waiting && waited)
            tokens = std::min(BucketBytes, tokens + std::chrono::duration<double>(now - last).count() *
                                                        LineBytesPerSecond);
        else
            tokens = 0; // bytes that came since the last look are charged from now: never early
        waited = waiting;
        last = now;
    }
    int MsUntil(double need) const {
        if (tokens >= need) return 0;
        return static_cast<int>((need - tokens) * 1000.0 / LineBytesPerSecond) + 1;
    }
};

struct Served {
    int number = 0;
    int master = -1;
    std::string path;
    std::unique_ptr<SimProgrammer> sim;
    bool readerPresent = false; // a program has the terminal open
    bool closed = false;        // hung up for good
    bool unplugged = false;     // taken out, until the next plug signal
    std::string link;           // --link-dir: the stable name of the port
    Clock::time_point nextCheck{};
    Bucket in, out;
    std::vector<uint8_t> outBuf; // taken from the programmer, not yet written
    size_t outPos = 0;
};

void Log(const CliOptions& o, const Served& s, const char* what) {
    if (o.verbose) std::fprintf(stderr, "tolvanqv-sim: programmer %d: %s\n", s.number, what);
}

// Whether a program holds the terminal open: the master reports a hang-up while none does.
bool ReaderPresent(int master) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return false;
    return (p.revents & POLLHUP) == 0;
}

bool OpenTerminal(Served& s) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&s.master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "tolvanqv-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    // Raw bytes both ways: no echo, no line editing, no translation of 0x0D or 0xFF.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B2000000);
    cfsetospeed(&t, B2000000);
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
    fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
    fcntl(s.master, F_SETFD, FD_CLOEXEC);
    s.path = name;
    return true;
}

void Hangup(Served& s) {
    close(s.master);
    s.master = -1;
    s.closed = true;
    std::fprintf(stderr, "tolvanqv-sim: programmer %d on %s hung up (fault)\n", s.number, s.path.c_str());
}

// The name the program is given: the stable link where there is one.
const std::string& ShownPath(const Served& s) {
    return s.link.empty() ? s.path : s.link;
}

bool MakeLink(Served& s) {
    if (s.link.empty()) return true;
    unlink(s.link.c_str());
    if (symlink(s.path.c_str(), s.link.c_str()) == 0) return true;
    std::fprintf(stderr, "tolvanqv-sim: cannot link %s: %s\n", s.link.c_str(), std::strerror(errno));
    return false;
}

// Out of the USB socket, or back in: the port goes away with the programmer, and comes
// back as a new terminal (under the same link), the programmer reset by the power cut.
void TogglePlug(Served& s) {
    if (s.closed) return;
    if (!s.unplugged) {
        close(s.master);
        s.master = -1;
        if (!s.link.empty()) unlink(s.link.c_str());
        s.unplugged = true;
        s.readerPresent = false;
        s.sim->LinkReset();
        s.outBuf.clear();
        s.outPos = 0;
        std::printf("tolvanqv-sim: programmer %d unplugged\n", s.number);
    } else {
        if (!OpenTerminal(s) || !MakeLink(s)) return;
        s.unplugged = false;
        s.nextCheck = Clock::now();
        std::printf("tolvanqv-sim: programmer %d on %s\n", s.number, ShownPath(s).c_str());
    }
    std::fflush(stdout);
}

void ReaderGone(const CliOptions& o, Served& s) {
    s.readerPresent = false;
    s.sim->LinkReset();
    s.outBuf.clear();
    s.outPos = 0;
    s.nextCheck = Clock::now() + std::chrono::milliseconds(IdleRecheckMs);
    Log(o, s, "port closed by the program");
}

// Milliseconds on the system's monotonic clock, which a test on the same machine reads
// too: it orders what the programmer received against what the host said when.
double MonotonicMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

void Take(const CliOptions& o, Served& s, const uint8_t* buf, size_t n) {
    const uint32_t before = s.sim->Requests();
    const uint32_t chunksBefore = s.sim->ChunksTaken();
    const bool streaming = s.sim->Streaming();
    s.sim->Feed(buf, n);
    if (o.verbose && s.sim->Requests() != before)
        std::fprintf(stderr, "tolvanqv-sim: programmer %d: request %u (0x%02X) at %.3f ms\n", s.number,
                     s.sim->Requests(), s.sim->LastCommand(), MonotonicMs());
    if (o.verbose && streaming && !s.sim->Streaming() && s.sim->ChunksTaken() != chunksBefore)
        std::fprintf(stderr, "tolvanqv-sim: programmer %d: stream programmed, %u chunks in all, at %.3f ms\n",
                     s.number, s.sim->ChunksTaken(), MonotonicMs());
    // Refusals are the host's faults: worth a line whenever there is a log.
    for (const std::string& note : s.sim->TakeNotes())
        Log(o, s, note.c_str());
}

void Serve(const CliOptions& o, Served& s, short revents) {
    if (revents & (POLLHUP | POLLERR)) {
        // What the program wrote before it closed is on its way, as on a real line: it
        // arrives whole, however soon after the close.
        uint8_t buf[4096];
        for (ssize_t n; (n = read(s.master, buf, sizeof buf)) > 0;)
            Take(o, s, buf, static_cast<size_t>(n));
        ReaderGone(o, s);
        return;
    }
    if (revents & POLLIN) {
        uint8_t buf[4096];
        size_t want = sizeof buf;
        if (o.paced) want = std::min(want, static_cast<size_t>(s.in.tokens));
        if (want > 0) {
            const ssize_t n = read(s.master, buf, want);
            if (n > 0) {
                if (o.paced) s.in.tokens -= static_cast<double>(n);
                Take(o, s, buf, static_cast<size_t>(n));
            } else if (n < 0 && errno == EIO) {
                ReaderGone(o, s);
                return;
            }
        }
    }
}

void Flush(const CliOptions& o, Served& s) {
    for (;;) {
        if (s.outPos == s.outBuf.size()) {
            s.outBuf.resize(4096);
            s.outPos = 0;
            size_t cap = s.outBuf.size();
            if (o.paced) cap = std::min(cap, static_cast<size_t>(s.out.tokens));
            s.outBuf.resize(cap == 0 ? 0 : s.sim->ReadOutput(s.outBuf.data(), cap));
            if (s.outBuf.empty()) {
                if (s.sim->HungUp()) Hangup(s);
                return;
            }
        }
        const ssize_t n = write(s.master, s.outBuf.data() + s.outPos, s.outBuf.size() - s.outPos);
        if (n < 0) {
            if (errno == EIO) ReaderGone(o, s);
            return; // EAGAIN: the program is not reading; POLLOUT tells when it does
        }
        s.outPos += static_cast<size_t>(n);
        if (o.paced) s.out.tokens -= static_cast<double>(n);
        if (s.outPos < s.outBuf.size()) return;
    }
}

// What the program has written that the simulator has not read yet.
size_t PendingInput(const Served& s) {
    int n = 0;
    if (ioctl(s.master, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

uint64_t PendingBytes(const Served& s) {
    return (s.outBuf.size() - s.outPos) + s.sim->PendingOutput();
}

bool HasOutput(const Served& s) {
    return s.outPos < s.outBuf.size() || s.sim->PendingOutput() > 0 || s.sim->HungUp();
}

} // namespace

int main(int argc, char** argv) {
    // make-firmware's own --version is the firmware's; elsewhere it asks for ours, up to
    // the program to start.
    if (argc < 2 || std::string(argv[1]) != "make-firmware")
        for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
            if (std::string(argv[i]) == "--version") {
                std::printf("tolvanqv-sim %s\n", tqv::ProgramVersion);
                return 0;
            }
    if (argc >= 2 && std::string(argv[1]) == "make-firmware") {
        const std::string error =
            tqv::sim::MakeFirmwareCommand(std::vector<std::string>(argv + 2, argv + argc));
        if (error.empty()) return 0;
        std::fprintf(stderr, "tolvanqv-sim: %s\nTry 'tolvanqv-sim --help'.\n", error.c_str());
        return 2;
    }
    CliOptions options;
    const std::string error = tqv::sim::ParseCommandLine(argc, argv, options);
    if (!error.empty()) {
        std::fprintf(stderr, "tolvanqv-sim: %s\nTry 'tolvanqv-sim --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(tqv::sim::HelpText().c_str(), stdout);
        return 0;
    }

    if (pipe(signalPipe) != 0) return 1;
    for (int fd : signalPipe)
        fcntl(fd, F_SETFL, O_NONBLOCK), fcntl(fd, F_SETFD, FD_CLOEXEC);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);
    sigaction(SIGUSR2, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<Served> served(static_cast<size_t>(options.programmers));
    std::string ports;
    for (size_t i = 0; i < served.size(); ++i) {
        Served& s = served[i];
        s.number = static_cast<int>(i) + 1;
        options.device[i].seed = static_cast<uint32_t>(i) * 7919u + 1u;
        s.sim = std::make_unique<SimProgrammer>(options.device[i]);
        if (!OpenTerminal(s)) return 1;
        if (!options.linkDir.empty()) s.link = options.linkDir + "/programmer" + std::to_string(s.number);
        if (!MakeLink(s)) return 1;
        std::printf("tolvanqv-sim: programmer %d on %s\n", s.number, ShownPath(s).c_str());
        ports += (i ? ":" : "") + ShownPath(s);
    }
    std::fflush(stdout);

    pid_t child = -1;
    if (!options.program.empty()) {
        child = fork();
        if (child < 0) {
            std::fprintf(stderr, "tolvanqv-sim: cannot start %s: %s\n", options.program[0].c_str(),
                         std::strerror(errno));
            return 1;
        }
        if (child == 0) {
            setenv("TOLVANQV_PORTS", ports.c_str(), 1);
            std::vector<char*> args;
            for (auto& a : options.program)
                args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            std::fprintf(stderr, "tolvanqv-sim: cannot start %s: %s\n", args[0], std::strerror(errno));
            _exit(127);
        }
    }

    int exitCode = 0;
    auto last = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
        const auto elapsed = static_cast<uint32_t>(whole.count());
        // The remainder below a millisecond is carried: a loop that turns faster than
        // that must not stop the programmers' clocks.
        last += whole;
        std::vector<pollfd> fds;
        std::vector<Served*> owners;
        fds.push_back({signalPipe[0], POLLIN, 0});
        owners.push_back(nullptr);
        int timeout = 1000;
        for (Served& s : served) {
            if (s.closed || s.unplugged) continue;
            s.sim->Elapse(elapsed);
            if (s.sim->Streaming()) timeout = std::min(timeout, 500);
            if (const auto ms = s.sim->MsUntilInsertion())
                timeout = std::min(timeout, static_cast<int>(*ms) + 1);
            if (const auto ms = s.sim->MsUntilRelease())
                timeout = std::min(timeout, static_cast<int>(*ms) + 1);
            if (!s.readerPresent) {
                // Polling a master without a reader reports a hang-up at once, again and
                // again: look at it only now and then.
                if (now >= s.nextCheck) {
                    if (ReaderPresent(s.master)) {
                        s.readerPresent = true;
                        s.in.last = s.out.last = now;
                        Log(options, s, "port opened by the program");
                    } else {
                        s.nextCheck = now + std::chrono::milliseconds(IdleRecheckMs);
                    }
                }
                if (!s.readerPresent) {
                    timeout = std::min(timeout, IdleRecheckMs);
                    continue;
                }
            }
            short events = 0;
            // A nothing waits, poll says when something comes; then the line's time counts.
            const size_t input = options.paced ? PendingInput(s) : 0;
            if (options.paced) {
                s.in.Refill(now, input > 0);
                s.out.Refill(now, HasOutput(s));
            }
            const double inBurst = std::min<double>(PacedBurst, static_cast<double>(input));
            if (!options.paced || input == 0 || s.in.tokens >= inBurst)
                events |= POLLIN;
            else
                timeout = std::min(timeout, s.in.MsUntil(inBurst));
            if (HasOutput(s)) {
                // A short answer goes at once; a long stream waits for a whole burst.
                const double burst = std::min<double>(PacedBurst, static_cast<double>(PendingBytes(s)));
                if (!options.paced || s.out.tokens >= std::max(burst, 1.0))
                    events |= POLLOUT;
                else
                    timeout = std::min(timeout, s.out.MsUntil(burst));
            }
            fds.push_back({s.master, events, 0});
            owners.push_back(&s);
        }
        const int r = poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno != EINTR) {
            std::fprintf(stderr, "tolvanqv-sim: poll failed: %s\n", std::strerror(errno));
            exitCode = 1;
            break;
        }
        bool stop = false;
        if (r > 0 && (fds[0].revents & POLLIN)) {
            uint8_t sigs[16];
            const ssize_t n = read(signalPipe[0], sigs, sizeof sigs);
            for (ssize_t k = 0; k < n; ++k) {
                if (sigs[k] == SIGINT || sigs[k] == SIGTERM) {
                    if (child > 0)
                        kill(child, SIGTERM);
                    else
                        stop = true;
                }
                const size_t plug = sigs[k] == SIGUSR1 ? 0 : sigs[k] == SIGUSR2 ? 1 : served.size();
                if (plug < served.size()) TogglePlug(served[plug]);
            }
        }
        if (child > 0) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                stop = true;
            }
        }
        if (stop) break;
        const auto after = Clock::now();
        for (size_t k = 1; k < fds.size(); ++k) {
            Served& s = *owners[k];
            if (options.paced) s.in.Refill(after, PendingInput(s) > 0);
            if (fds[k].revents) Serve(options, s, fds[k].revents);
            if (s.readerPresent && !s.closed) {
                if (options.paced) s.out.Refill(after, HasOutput(s));
                Flush(options, s);
            }
        }
    }
    for (Served& s : served) {
        if (s.master >= 0) close(s.master);
        if (!s.link.empty() && !s.unplugged) unlink(s.link.c_str());
    }
    return exitCode;
}
