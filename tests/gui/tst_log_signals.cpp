// The log of the real window program when it is ended from outside: a stop signal closes
// it as Exit does, so the log file is written, and a kill -9 leaves the working file with
// every line up to that moment, which the next start keeps as a log. The program runs as
// a process of its own on the offscreen platform, against tolvanqv-sim on
// pseudo-terminals, in a directory of its own.

#include "app/project.h"
#include "app/startup.h"
#include "sim_process.h"
#include "support/fakes.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace tqv;

namespace {

QString ProgramPath() {
    return QStringLiteral(TQV_BINARY_DIR "/gui/TolvanQV_ZEZA");
}

// A small I2C job: opened from the command line, it gives the pane more lines than the
// start-up alone, so the automatic log is written at close.
QString SaveJob(const QString& path) {
    test::Rig maker;
    Station& st = maker.st();
    st.panel.MCUNameEdit.text = "24xx02";
    st.chip.FamilyCode = 0xA0;
    st.chip.ChipSize = 256;
    st.load.RangeStart = 0;
    st.load.RangeEnd = 255;
    for (uint32_t i = 0; i < 256; ++i)
        st.buffer[i] = static_cast<uint8_t>(i * 7);
    SaveProjectFile(st, path.toStdString());
    return path;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The run directory's Log: the finished logs and the working files, by name.
struct LogDir {
    QDir dir;
    QStringList Logs() const { return dir.entryList({"QV_*.log"}, QDir::Files, QDir::Name); }
    QStringList Working() const {
        return dir.entryList({".QV_*.part"}, QDir::Files | QDir::Hidden, QDir::Name);
    }
};

// The program in its own directory, on the simulator's two programmers.
class Run {
public:
    Run(const QString& dir, const QStringList& ports, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOLVANQV_PORTS", ports.join(':'));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(ProgramPath(), args);
    }
    ~Run() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool Started() { return process_.waitForStarted(5000); }
    void Signal(int signo) { ::kill(static_cast<pid_t>(process_.processId()), signo); }
    bool Ended(int timeoutMs) { return process_.waitForFinished(timeoutMs); }
    QProcess& Process() { return process_; }

private:
    QProcess process_;
};

// Waits until the run's working file (the one working file not named other) holds every
// one of the texts, and returns what it holds then (empty when it never did).
QByteArray WaitForLines(const LogDir& log, const QStringList& texts, int timeoutMs,
                        const QString& other = QString()) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QStringList working = log.Working();
        working.removeAll(other);
        if (working.size() == 1) {
            const QByteArray content = ReadAll(log.dir.filePath(working.first()));
            bool all = content.endsWith("\r\n");
            for (const QString& text : texts)
                all = all && content.contains(text.toUtf8());
            if (all) return content;
        }
        QTest::qWait(20);
    }
    return {};
}

} // namespace

class TestLogSignals : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aStopSignalWritesTheLogAsExitDoes_data();
    void aStopSignalWritesTheLogAsExitDoes();
    void aKillLeavesEveryLineAndTheNextStartKeepsThem();
    void aStopSignalEndsTheProgramWhileABoxIsOpen();

private:
    QStringList StartSim();
    // What the pane shows once the start-up, the search and the job are through.
    QStringList StartedLines() const;
    pty::SimProcess sim_;
    std::unique_ptr<QTemporaryDir> dirOwner_; // a fresh one for every test
    QTemporaryDir* dir_ = nullptr;
    LogDir log_;
    QString job_;
};

void TestLogSignals::init() {
    QVERIFY2(QFile::exists(ProgramPath()), qPrintable(ProgramPath()));
    QVERIFY2(QFile::exists(pty::SimPath()), qPrintable(pty::SimPath()));
    dirOwner_ = std::make_unique<QTemporaryDir>();
    dir_ = dirOwner_.get();
    QVERIFY(dir_->isValid());
    // The simulator's own firmware version, so the start-up neither asks about a missing
    // image nor upgrades the programmers.
    const QString image = dir_->filePath(FirmwareImageName);
    QCOMPARE(QProcess::execute(pty::SimPath(), {"make-firmware", "--version", "V3.10", image}), 0);
    job_ = SaveJob(dir_->filePath("job.BNP"));
    log_.dir = QDir(dir_->filePath(LogDirName));
}

void TestLogSignals::cleanup() {
    sim_.Stop();
    dirOwner_.reset();
}

QStringList TestLogSignals::StartSim() {
    return sim_.Start({"--fast"});
}

QStringList TestLogSignals::StartedLines() const {
    return {"Hello TolvanQV-Zeza User!", "3.3V Interface is selected!",
            "C1: Find Device: TolvanQV-Zeza V3.10!", "C2: Find Device: TolvanQV-Zeza V3.10!",
            "Load Project file \"" + job_ + "\""};
}

void TestLogSignals::aStopSignalWritesTheLogAsExitDoes_data() {
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestLogSignals::aStopSignalWritesTheLogAsExitDoes() {
    QFETCH(int, signo);
    const QStringList ports = StartSim();
    QCOMPARE(ports.size(), 2);
    Run run(dir_->path(), ports, {job_});
    QVERIFY(run.Started());
    const QByteArray seen = WaitForLines(log_, StartedLines(), 20000);
    QVERIFY2(!seen.isEmpty(), "the working file never held the start-up's lines");
    QVERIFY(seen.count("\r\n") > 6);

    run.Signal(signo);
    QVERIFY(run.Ended(10000));
    QCOMPARE(run.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.Process().exitCode(), 128 + signo);
    // The log the close writes, and nothing left of the working file.
    const QStringList logs = log_.Logs();
    QCOMPARE(logs.size(), 1);
    QVERIFY(QRegularExpression("^QV_\\d{4}(_\\d\\d){5}\\.log$").match(logs.first()).hasMatch());
    QCOMPARE(ReadAll(log_.dir.filePath(logs.first())), seen);
    QCOMPARE(log_.Working(), QStringList());
}

void TestLogSignals::aKillLeavesEveryLineAndTheNextStartKeepsThem() {
    const QStringList ports = StartSim();
    QCOMPARE(ports.size(), 2);
    QByteArray killed;
    QString workingName;
    {
        Run run(dir_->path(), ports, {job_});
        QVERIFY(run.Started());
        killed = WaitForLines(log_, StartedLines(), 20000);
        QVERIFY2(!killed.isEmpty(), "the working file never held the start-up's lines");
        workingName = log_.Working().value(0);
        run.Signal(SIGKILL);
        QVERIFY(run.Ended(10000));
        QCOMPARE(run.Process().exitStatus(), QProcess::CrashExit);
    }
    // Every line the pane had is on disk; no close ran, so no log was written.
    QCOMPARE(log_.Working(), QStringList{workingName});
    QCOMPARE(ReadAll(log_.dir.filePath(workingName)), killed);
    QCOMPARE(log_.Logs(), QStringList());

    // The next run closes in a later second than the killed run's last line, as a real
    // restart does; a close in the same second would be named as the kept log is.
    QTest::qWait(1100);
    sim_.Stop();
    const QStringList again = StartSim();
    QCOMPARE(again.size(), 2);
    Run next(dir_->path(), again, {job_});
    QVERIFY(next.Started());
    const QByteArray second = WaitForLines(log_, StartedLines(), 20000, workingName);
    QVERIFY(!second.isEmpty());
    // The killed run's lines became a log file at the start, untouched.
    QStringList logs = log_.Logs();
    QCOMPARE(logs.size(), 1);
    QCOMPARE(ReadAll(log_.dir.filePath(logs.first())), killed);
    QCOMPARE(log_.Working().size(), 1);
    QVERIFY(!log_.Working().contains(workingName));

    next.Signal(SIGTERM);
    QVERIFY(next.Ended(10000));
    logs = log_.Logs();
    QCOMPARE(logs.size(), 2);
    QCOMPARE(ReadAll(log_.dir.filePath(logs[0])), killed);
    QCOMPARE(ReadAll(log_.dir.filePath(logs[1])), second);
    QCOMPARE(log_.Working(), QStringList());
}

void TestLogSignals::aStopSignalEndsTheProgramWhileABoxIsOpen() {
    // Without the firmware image the start-up stops on a message box that no one answers.
    QVERIFY(QFile::remove(dir_->filePath(FirmwareImageName)));
    const QStringList ports = StartSim();
    QCOMPARE(ports.size(), 2);
    Run run(dir_->path(), ports, {job_});
    QVERIFY(run.Started());
    QVERIFY(!WaitForLines(log_, {"File of \"TLxQVZeza.TFR\" not Found!"}, 20000).isEmpty());
    QTest::qWait(300); // the box is up: the start-up goes no further
    QCOMPARE(log_.Working().size(), 1);
    QVERIFY(!ReadAll(log_.dir.filePath(log_.Working().first())).contains("Hello"));

    run.Signal(SIGTERM);
    QVERIFY2(run.Ended(10000), "the open box held the program");
    QCOMPARE(run.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.Process().exitCode(), 128 + SIGTERM);
    // The start-up ran to its end, then the close: the project was not opened after the
    // stop, so the pane held no more than the start-up's lines and, as the log's rule
    // says, no log was written; the working file went with the close.
    QCOMPARE(log_.Logs(), QStringList());
    QCOMPARE(log_.Working(), QStringList());
}

QTEST_MAIN(TestLogSignals)
#include "tst_log_signals.moc"
