#pragma once
// tolvanqv-sim as a child process of a Qt test, serving two programmers on
// pseudo-terminals whose paths it prints at start.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tqv::pty {

// The simulator the build made, unless TQV_SIM names one that exists.
inline QString SimPath() {
    const QByteArray fromEnv = qgetenv("TQV_SIM");
    if (!fromEnv.isEmpty() && QFile::exists(QString::fromLocal8Bit(fromEnv)))
        return QString::fromLocal8Bit(fromEnv);
    return QStringLiteral(TQV_BINARY_DIR "/sim/tolvanqv-sim");
}

// tolvanqv-sim serving two programmers; stopped when it goes out of scope.
class SimProcess {
public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { Stop(); }

    // Starts it with these arguments and returns the two port paths (fewer on failure).
    QStringList Start(const QStringList& args) {
        process_.setProgram(SimPath());
        process_.setArguments(args);
        process_.setProcessChannelMode(captureLog_ ? QProcess::SeparateChannels
                                                   : QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000)) return {};
        QStringList paths;
        QElapsedTimer t;
        t.start();
        while (paths.size() < 2 && t.elapsed() < 10000) {
            if (!process_.canReadLine()) {
                process_.waitForReadyRead(200);
                continue;
            }
            const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
            const qsizetype at = line.indexOf(" on ");
            if (line.startsWith("tolvanqv-sim: programmer") && at > 0) paths << line.mid(at + 4);
        }
        return paths;
    }
    // Keeps what it writes on standard error (its -v log) for Log instead of passing it
    // on; call before Start.
    void CaptureLog() { captureLog_ = true; }
    // The log captured so far.
    QString Log() {
        process_.waitForReadyRead(50);
        log_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return log_;
    }
    // For signals: SIGUSR1 and SIGUSR2 unplug and plug programmers 1 and 2.
    qint64 Pid() const { return process_.processId(); }
    // Asks it to go, and makes it go when it does not.
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
    bool captureLog_ = false;
    QString log_;
};

} // namespace tqv::pty
