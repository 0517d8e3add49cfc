#pragma once
// The whole program against tolvanqv-sim on pseudo-terminals: the simulator as a child
// process, and the program's model and windows around a Station whose ports are the
// real Qt serial ports. Every other seam is a fake, so message boxes and dialogs are
// recorded and scripted instead of waiting for an operator; the main window's own
// timers run the supervision while the test waits in the event loop.

#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "data/data_reports.h"
#include "platform/port_source_qt.h"
#include "gui/program.h"
#include "platform/serial_port_qt.h"
#include "support/fakes.h"

#include <QProcess>
#include <QtTest>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tqv::pty {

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

    // Starts it with these arguments and returns the two port paths (empty on failure).
    QStringList Start(const QStringList& args) {
        process_.setProgram(SimPath());
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
};

// The chip selection dialog, answered with catalogue rows chosen by caption.
class CaptionChooser : public ChipChooser {
public:
    std::deque<int> answers;
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    std::optional<int> ChooseChip(int, int) override {
        if (answers.empty()) return std::nullopt;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

inline int CatalogueRow(const std::string& caption) {
    const auto rows = ChipCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Caption == caption) return static_cast<int>(i);
    return -1;
}

struct PtyRig {
    test::FixedClock clock;
    test::SeededRandom random;
    test::RecordingUi ui;
    test::ScriptedFileDialogs files;
    test::ScriptedDialogs dialogs;
    QtSerialPort port1, port2;
    QtPortSource ports;
    QtScheduler scheduler;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};
    CaptionChooser chooser;
    SimProcess sim;
    std::unique_ptr<Program> program;

    PtyRig() {
        seams.scheduler = &scheduler;
        program = std::make_unique<Program>(Edition::English, seams);
        St().chipChooser = &chooser;
        // Read chip asks for the size on flash chips: the whole chip, as an operator
        // who wants to compare it would answer.
        dialogs.script = [this](ControlSet& window) {
            if (&window == &St().rdSet) {
                St().rdSet.RadioBtnRCP.SetChecked(true);
                St().rdSet.BitBtn1.Click();
            }
        };
    }
    ~PtyRig() {
        program.reset(); // closes the ports before the simulator goes
        qunsetenv("TOLVANQV_PORTS");
    }

    // Starts the simulator with these arguments, then the program on its ports, and
    // waits for the start-up's own search to find both programmers.
    bool Connect(const QStringList& simArgs) {
        const QStringList paths = sim.Start(simArgs);
        if (paths.size() != 2) return false;
        qputenv("TOLVANQV_PORTS", paths.join(':').toLocal8Bit());
        program->Start();
        QElapsedTimer t;
        t.start();
        while (St().link.DevicesFound < 2 && t.elapsed() < 10000)
            QTest::qWait(20);
        return St().channel1.Connected && St().channel2.Connected;
    }

    Station& St() { return program->St(); }
    const std::vector<std::string>& Lines() { return St().panel.InfoMemo.lines; }
    int Count(const std::string& text) {
        int n = 0;
        for (const std::string& l : Lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    bool Idle() {
        Station& st = St();
        for (const ProgrammerChannel* ch : {&st.channel1, &st.channel2})
            if (ch->Busy || ch->Streaming) return false;
        return !st.link.RawReadActive;
    }
    bool Choose(const std::string& caption) {
        const int row = CatalogueRow(caption);
        if (row < 0) return false;
        chooser.answers.push_back(row);
        St().panel.DevButton.Click();
        return St().load.ChipSelected;
    }
    // An image of the chip's whole working size, as a file load leaves it: range, file
    // size, sums and the loaded flag. Returns the bytes, for comparing what comes back.
    std::vector<uint8_t> LoadRandomImage(uint32_t seed) {
        Station& st = St();
        std::mt19937 gen(seed);
        std::vector<uint8_t> image(st.chip.ChipSize);
        for (auto& b : image)
            b = static_cast<uint8_t>(gen());
        std::copy(image.begin(), image.end(), st.buffer.data());
        st.load.RangeStart = 0;
        st.load.RangeEnd = st.chip.ChipSize - 1;
        st.load.FileDataSize = st.chip.ChipSize; // the read report sums this length
        st.load.DataLoaded = true;
        DataRecords d = st.Data();
        ReportChipRange(d);
        return image;
    }
    // Something the readback must overwrite: nothing of the image may survive in the
    // buffer by accident.
    void ForgetImage() {
        St().buffer.Erase();
        St().load.DataLoaded = false;
    }
};

} // namespace tqv::pty
