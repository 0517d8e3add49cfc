// The processor time of the window program while it operates: a two-channel Auto of a
// 4 MiB flash against tolvanqv-sim --paced, as a share of one core per channel.
//
// The program runs the way an operator starts it, under the simulator on the offscreen
// platform with a job named on its command line: the real event loop, the real serial
// layer, the windows. It is this very binary running RunApplication, the code of
// TolvanQV_ZEZA's main, with one addition that a hand would otherwise do: it answers the
// start-up boxes, waits until both programmers are open and the program has been at rest
// for a while, presses Download (the programmers need the job before a streamed Auto),
// then presses Auto and measures itself with getrusage (every thread of the process)
// from the press to the second "Operation Success!". It follows the log by the memo's
// own signal, so the watching costs next to nothing and ends with the line.

#include "bench/bench_util.h"
#include "core/texts.h"
#include "gui/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr const char* Chip = "W25x32xx";
constexpr uint64_t ImageBytes = 4u << 20;
constexpr double LineRate = 2000000.0 / 11.0; // bytes/s: 2,000,000 baud, 11 bits a byte
constexpr double Goal = 0.3;                  // % of one core per channel
constexpr auto Quiet = std::chrono::seconds(2);
constexpr auto GiveUp = std::chrono::seconds(240);
constexpr const char* FigureTag = "operating-figure";

long long CpuMicroseconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

int PortsHeld() {
    std::set<std::string> wanted, held;
    if (const char* listed = std::getenv("TOLVANQV_PORTS")) {
        const std::string all = listed;
        for (size_t from = 0; from <= all.size();) {
            const size_t to = std::min(all.find(':', from), all.size());
            if (to > from) wanted.insert(all.substr(from, to - from));
            from = to + 1;
        }
    }
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && wanted.count(target.string())) held.insert(target.string());
    }
    return static_cast<int>(held.size());
}

template <typename T> T* Find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (T* w = top->findChild<T*>(QString::fromLatin1(name))) return w;
    return nullptr;
}

// Brings the program to rest, has the job downloaded, then measures the Auto.
class Harness : public QObject {
public:
    explicit Harness(QObject* parent) : QObject(parent) {
        started_ = quietSince_ = Steady::now();
        poll_.setInterval(100);
        connect(&poll_, &QTimer::timeout, this, [this] { Step(); });
        poll_.start();
    }

private:
    enum class Phase { Resting, Downloading, Operating };

    void Fail(const std::string& why) {
        std::printf("%s error: %s\n", FigureTag, why.c_str());
        std::fflush(stdout);
        QCoreApplication::exit(2);
    }

    bool AnswerBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return false;
        ++answered_;
        QAbstractButton* ok = box->defaultButton();
        if (!ok) ok = box->escapeButton();
        if (ok)
            ok->click();
        else
            box->close();
        return true;
    }

    void Step() {
        const auto now = Steady::now();
        if (now - started_ > GiveUp) return Fail("no end after " + std::to_string(GiveUp.count()) + " s");
        if (AnswerBox()) {
            quietSince_ = now;
            return;
        }
        if (phase_ != Phase::Resting) return;
        if (QApplication::activeModalWidget() || PortsHeld() < 2) {
            quietSince_ = now;
            return;
        }
        if (now - quietSince_ < Quiet) return;
        memo_ = Find<QPlainTextEdit>("InfoMemo");
        if (!memo_) return Fail("no InfoMemo");
        connect(memo_->document(), &QTextDocument::contentsChanged, this, [this] { NewLines(); });
        // From here on it only answers a box, should one come: once a second.
        poll_.setInterval(1000);
        Press("SpdBtnDownLoad", Phase::Downloading);
    }

    void Press(const char* name, Phase next) {
        auto* button = Find<QToolButton>(name);
        if (!button || !button->isEnabled() || !button->isVisible())
            return Fail(std::string("cannot press ") + name);
        from_ = memo_->blockCount();
        successes_ = 0;
        phase_ = next;
        if (next == Phase::Operating) {
            cpu0_ = CpuMicroseconds();
            wall0_ = Steady::now();
        }
        button->click();
    }

    // The lines since the press, counted afresh on every change of the memo: an
    // operation writes a few dozen of them.
    void NewLines() {
        if (phase_ == Phase::Resting) return;
        const QTextDocument* doc = memo_->document();
        const QString success = QString::fromUtf8(tqv::msg::OperationSuccess.en);
        const QString failed = QString::fromUtf8(tqv::msg::OperationFailed.en);
        successes_ = 0;
        for (QTextBlock b = doc->findBlockByNumber(from_); b.isValid(); b = b.next()) {
            const QString line = b.text();
            if (line.contains(failed) || line.contains(QLatin1String("Time Out")))
                return Fail(line.toStdString());
            if (line.contains(success)) ++successes_;
        }
        if (successes_ < 2) return;
        if (phase_ == Phase::Downloading) return Press("SpdBtnAutoP", Phase::Operating);
        if (phase_ != Phase::Operating) return;
        const long long cpu = CpuMicroseconds() - cpu0_;
        const long long wall =
            std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - wall0_).count();
        std::printf("%s cpu_us=%lld wall_us=%lld boxes=%d\n", FigureTag, cpu, wall, answered_);
        std::fflush(stdout);
        phase_ = Phase::Resting;
        QCoreApplication::exit(0);
    }

    QTimer poll_;
    Phase phase_ = Phase::Resting;
    QPlainTextEdit* memo_ = nullptr;
    int from_ = 0, successes_ = 0, answered_ = 0;
    Steady::time_point started_, quietSince_, wall0_;
    long long cpu0_ = 0;
};

void AttachHarness() {
    new Harness(QCoreApplication::instance());
}

int RunProgram(char* argv0, char* job) {
    qAddPreRoutine(&AttachHarness);
    char* args[] = {argv0, job, nullptr};
    return tqv::RunApplication(2, args, tqv::Edition::English);
}

std::string Output(const std::vector<std::string>& argv, const fs::path& dir, int* status) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    *status = -1;
    if (child > 0) waitpid(child, status, 0);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--subject") == 0) return RunProgram(argv[0], argv[3]);
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return 1;
    char pattern[] = "/tmp/bench_operating.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path scratch = pattern;
    {
        std::vector<char> image(ImageBytes);
        std::mt19937 gen(7);
        for (char& b : image)
            b = static_cast<char>(gen());
        std::ofstream(scratch / "image.bin", std::ios::binary)
            .write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    int status = 0;
    const std::string saved =
        Output({TQV_CLI_PATH, "project", "save", "job.BNP", "--chip", Chip, "image.bin"}, scratch, &status);
    if (status != 0) {
        std::fprintf(stderr, "project save failed:\n%s\n", saved.c_str());
        fs::remove_all(scratch, ec);
        return 1;
    }
    // The program's records and log stay in the scratch directory.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TOLVANQV_RECORDS_DB", (scratch / "records.sqlite").c_str(), 1);
    const std::string text =
        Output({TQV_SIM_PATH, "--paced", "--programmers", "2", "--", self, "--subject", "program", "job.BNP"},
               scratch, &status);
    fs::remove_all(scratch, ec);

    const size_t at = text.find(FigureTag);
    long long cpu = 0, wall = 0;
    int boxes = 0;
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "operating-figure cpu_us=%lld wall_us=%lld boxes=%d", &cpu, &wall,
                    &boxes) != 3 ||
        wall <= 0) {
        std::fprintf(stderr, "no figure; the program's output:\n%s\n", text.c_str());
        tqv::bench::Goal("window-auto-cpu-per-channel-pct", std::nan(""), "<=", Goal);
        return 1;
    }
    const double line = static_cast<double>(ImageBytes) / LineRate;
    const double perChannel = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall) / 2;
    std::printf(
        "window program, Auto (erase, streamed programming, verify) of %s on two channels, offscreen, "
        "%d start-up box%s answered:\n",
        Chip, boxes, boxes == 1 ? "" : "es");
    std::printf("  %.3f s (line-bound %.3f s: %llu bytes out each channel x 11 bits / 2,000,000 baud)\n",
                static_cast<double>(wall) / 1e6, line, static_cast<unsigned long long>(ImageBytes));
    std::printf(
        "  CPU of all its threads %.3f s: %.3f %% of one core, %.3f %% per channel (goal <= %.1f %%)\n",
        static_cast<double>(cpu) / 1e6, 2 * perChannel, perChannel, Goal);
    return tqv::bench::Goal("window-auto-cpu-per-channel-pct", perChannel, "<=", Goal) ? 0 : 1;
}
