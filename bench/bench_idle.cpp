// The idle cost of the window program: the CPU time it takes over 20 s while two
// simulated programmers are attached and nothing happens, as a share of one core, beside
// the same figure for a trivial Qt program that only runs a 10 ms timer.
//
// Both run the way an operator starts them: under tolvanqv-sim --programmers 2 on the
// offscreen platform. The window program is this very binary running RunApplication,
// the code of TolvanQV_ZEZA's main, with one addition: it answers the start-up message
// boxes as the operator would (nobody can press OK on the offscreen platform), waits until
// the search has opened both programmers, and only then measures itself with getrusage.
// Whatever the program does on its own at rest (timer ticks, syncing the windows) is in
// the figure; the answering has stopped before the measurement starts.

#include "bench/bench_util.h"
#include "gui/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr auto Measured = std::chrono::seconds(20);
constexpr auto Quiet = std::chrono::seconds(2);   // at rest this long before measuring
constexpr auto GiveUp = std::chrono::seconds(30); // the program never came to rest
constexpr double TargetShare = 0.001;             // of one core
constexpr const char* FigureTag = "idle-figure";

long long CpuMicroseconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// How many of the ports tolvanqv-sim handed over this process holds open.
int PortsHeld() {
    std::set<std::string> wanted;
    if (const char* listed = std::getenv("TOLVANQV_PORTS")) {
        std::string all = listed;
        size_t from = 0;
        while (from <= all.size()) {
            const size_t to = std::min(all.find(':', from), all.size());
            if (to > from) wanted.insert(all.substr(from, to - from));
            from = to + 1;
        }
    }
    std::set<std::string> held;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && wanted.count(target.string())) held.insert(target.string());
    }
    return static_cast<int>(held.size());
}

// Brings the subject to rest, then measures it and ends the application.
class Harness : public QObject {
public:
    Harness(int portsWanted, QObject* parent) : QObject(parent), portsWanted_(portsWanted) {
        started_ = quietSince_ = Steady::now();
        poll_.setInterval(100);
        connect(&poll_, &QTimer::timeout, this, [this] { Step(); });
        poll_.start();
    }

private:
    void Step() {
        const auto now = Steady::now();
        if (now - started_ > GiveUp) {
            std::printf("%s error: not at rest after %lld s (ports open: %d of %d)\n", FigureTag,
                        static_cast<long long>(GiveUp.count()), PortsHeld(), portsWanted_);
            std::fflush(stdout);
            QCoreApplication::exit(2);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++answered_;
            QAbstractButton* ok = box->defaultButton();
            if (!ok) ok = box->escapeButton();
            if (ok)
                ok->click();
            else
                box->close();
            quietSince_ = now;
            return;
        }
        if (QApplication::activeModalWidget() || PortsHeld() < portsWanted_) {
            quietSince_ = now;
            return;
        }
        if (now - quietSince_ < Quiet) return;
        poll_.stop();
        cpu0_ = CpuMicroseconds();
        wall0_ = Steady::now();
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(Measured), this,
                           [this] { Finish(); });
    }

    void Finish() {
        const long long cpu = CpuMicroseconds() - cpu0_;
        const long long wall =
            std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - wall0_).count();
        // Something that happened on its own while measuring makes the figure worthless.
        const bool rested = !QApplication::activeModalWidget() && PortsHeld() == portsWanted_;
        std::printf("%s cpu_us=%lld wall_us=%lld boxes=%d rested=%d\n", FigureTag, cpu, wall, answered_,
                    rested ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::exit(rested ? 0 : 3);
    }

    int portsWanted_;
    QTimer poll_;
    Steady::time_point started_, quietSince_, wall0_;
    long long cpu0_ = 0;
    int answered_ = 0;
};

void AttachProgramHarness() {
    new Harness(2, QCoreApplication::instance());
}

int RunProgram(char* argv0) {
    // RunApplication makes its own QApplication; the harness joins it as it is made.
    qAddPreRoutine(&AttachProgramHarness);
    char* args[] = {argv0, nullptr};
    return tqv::RunApplication(1, args, tqv::Edition::English);
}

int RunReference(char* argv0) {
    int argc = 1;
    char* args[] = {argv0, nullptr};
    QApplication app(argc, args);
    QWidget window;
    window.resize(320, 200);
    window.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &window, [] {});
    tick.start();
    new Harness(0, &app);
    return app.exec();
}

struct Figure {
    bool ok = false;
    double share = 0; // of one core
    long long cpu = 0, wall = 0;
    int boxes = 0;
};

// Runs one subject under the simulator in a scratch directory (the program makes its Log
// directory where it starts) and reads the figure it prints.
Figure Measure(const std::string& self, const char* subject) {
    Figure f;
    std::error_code ec;
    const fs::path scratch =
        fs::temp_directory_path(ec) / ("bench_idle." + std::to_string(getpid()) + "." + subject);
    fs::create_directories(scratch, ec);
    int out[2];
    if (pipe(out) != 0) return f;
    const pid_t child = fork();
    if (child == 0) {
        // Qt's chatter goes with the figure and is shown only when the figure is missing.
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(scratch.c_str()) != 0) _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(TQV_SIM_PATH, TQV_SIM_PATH, "--programmers", "2", "--", self.c_str(), "--subject", subject,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    fs::remove_all(scratch, ec);

    const size_t at = text.find(FigureTag);
    if (at == std::string::npos) {
        std::fprintf(stderr, "%s: no figure; its output:\n%s\n", subject, text.c_str());
        return f;
    }
    const std::string line = text.substr(at, text.find('\n', at) - at);
    int rested = 0;
    if (std::sscanf(line.c_str(), "idle-figure cpu_us=%lld wall_us=%lld boxes=%d rested=%d", &f.cpu, &f.wall,
                    &f.boxes, &rested) != 4 ||
        f.wall <= 0 || !rested) {
        std::fprintf(stderr, "%s: %s\n", subject, line.c_str());
        return f;
    }
    f.share = static_cast<double>(f.cpu) / static_cast<double>(f.wall);
    f.ok = true;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--subject") == 0) {
        if (std::strcmp(argv[2], "program") == 0) return RunProgram(argv[0]);
        if (std::strcmp(argv[2], "reference") == 0) return RunReference(argv[0]);
        return 64;
    }
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return 1;

    const Figure ref = Measure(self, "reference");
    const Figure prog = Measure(self, "program");
    if (!ref.ok || !prog.ok) return 1;
    std::printf("idle, %lld s, two simulated programmers attached, offscreen:\n",
                static_cast<long long>(Measured.count()));
    std::printf("  reference (a Qt window and a 10 ms timer): %6.3f %% of one core (%lld us CPU)\n",
                100 * ref.share, ref.cpu);
    std::printf(
        "  window program (%d start-up box%s answered): %6.3f %% of one core (%lld us CPU) = %.2f x the "
        "reference (target < %.1f %% of one core)\n",
        prog.boxes, prog.boxes == 1 ? "" : "es", 100 * prog.share, prog.cpu,
        ref.share > 0 ? prog.share / ref.share : 0.0, 100 * TargetShare);
    return tqv::bench::Goal("window-idle-pct", 100 * prog.share, "<=", 100 * TargetShare) ? 0 : 1;
}
