// The operations end to end: the whole program's model with the real Qt serial port and
// the main window's own timers, against tolvanqv-sim serving two programmers on
// pseudo-terminals. What a chip holds afterwards is read back over the same line.

#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "data/checksum.h"
#include "data/data_reports.h"
#include "gui/port_source_qt.h"
#include "gui/program.h"
#include "gui/serial_port_qt.h"
#include "support/fakes.h"

#include <QProcess>
#include <QtTest>

#include <deque>
#include <random>

using namespace tqv;

namespace {

QString SimPath() {
    const QByteArray fromEnv = qgetenv("TQV_SIM");
    if (!fromEnv.isEmpty() && QFile::exists(QString::fromLocal8Bit(fromEnv)))
        return QString::fromLocal8Bit(fromEnv);
    return QStringLiteral(TQV_BINARY_DIR "/sim/tolvanqv-sim");
}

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

int CatalogueRow(const std::string& caption) {
    const auto rows = ChipCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Caption == caption) return static_cast<int>(i);
    return -1;
}

// The program around a Station whose ports are real: every seam but the ports, the port
// list and the deferred calls is a fake, so message boxes and dialogs are recorded and
// scripted instead of waiting for an operator.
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
    // An image of the chip's whole working size, as a load leaves it: range, sums and
    // the loaded flag. Returns the bytes, for comparing what comes back.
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

} // namespace

class TestOperationsPty : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void largeFlashDownloadAutoAndReadBack();
    void eepromAutoOnBothChannelsAndReadBack();
    void faultOnChannelTwoLeavesChannelOne_data();
    void faultOnChannelTwoLeavesChannelOne();

private:
    QStringList StartSim(const QStringList& extra);
    // Starts the program on the simulator's ports and waits for the search to find both.
    bool Connect(PtyRig& rig, const QStringList& simArgs);
    QProcess sim_;
};

void TestOperationsPty::init() {
    QVERIFY2(QFile::exists(SimPath()), qPrintable(SimPath()));
}

void TestOperationsPty::cleanup() {
    if (sim_.state() != QProcess::NotRunning) {
        sim_.terminate();
        if (!sim_.waitForFinished(3000)) sim_.kill();
        sim_.waitForFinished(3000);
    }
    qunsetenv("TOLVANQV_PORTS");
}

QStringList TestOperationsPty::StartSim(const QStringList& extra) {
    sim_.setProgram(SimPath());
    sim_.setArguments(QStringList{"--fast"} + extra);
    sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_.start();
    if (!sim_.waitForStarted(5000)) return {};
    QStringList paths;
    QElapsedTimer t;
    t.start();
    while (paths.size() < 2 && t.elapsed() < 10000) {
        if (!sim_.canReadLine()) {
            sim_.waitForReadyRead(200);
            continue;
        }
        const QString line = QString::fromLocal8Bit(sim_.readLine()).trimmed();
        const qsizetype at = line.indexOf(" on ");
        if (line.startsWith("tolvanqv-sim: programmer") && at > 0) paths << line.mid(at + 4);
    }
    return paths;
}

bool TestOperationsPty::Connect(PtyRig& rig, const QStringList& simArgs) {
    const QStringList paths = StartSim(simArgs);
    if (paths.size() != 2) return false;
    qputenv("TOLVANQV_PORTS", paths.join(':').toLocal8Bit());
    // The start-up itself searches, as when the operator starts the program.
    rig.program->Start();
    QElapsedTimer t;
    t.start();
    while (rig.St().link.DevicesFound < 2 && t.elapsed() < 10000)
        QTest::qWait(20);
    return rig.St().channel1.Connected && rig.St().channel2.Connected;
}

void TestOperationsPty::largeFlashDownloadAutoAndReadBack() {
    PtyRig rig;
    QVERIFY(Connect(rig, {}));
    Station& st = rig.St();
    const size_t startBoxes = rig.ui.boxes.size(); // the start-up's own notice
    QVERIFY(rig.Choose("W25x32xx"));
    QVERIFY(st.chip.LargeFlash);
    QCOMPARE(st.chip.ChipSize, 4u << 20);
    const std::vector<uint8_t> image = rig.LoadRandomImage(7);
    const ChecksumState loadedSums = st.sums;

    st.panel.SpdBtnDownLoad.Click();
    QVERIFY(st.channel1.Busy && st.channel2.Busy);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 60000);
    QCOMPARE(rig.Count("C1: Operation Success!"), 1);
    QCOMPARE(rig.Count("C2: Operation Success!"), 1);

    // Auto with the erase box ticked: erase, the streamed programming that Timer2 paces,
    // the verification and the burn count, on both channels at once.
    st.panel.EnEraseChk.SetChecked(true);
    st.panel.SpdBtnAutoP.Click();
    QVERIFY(st.channel1.Busy && st.channel2.Busy);
    QTRY_VERIFY_WITH_TIMEOUT(st.channel1.Streaming && st.channel2.Streaming, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 120000);
    QCOMPARE(rig.Count("C1: Operation Success!"), 2);
    QCOMPARE(rig.Count("C2: Operation Success!"), 2);
    QCOMPARE(rig.Count("Operation Failed!"), 0);
    QCOMPARE(rig.Count("C1: Chip has been Erased, Do Programming......"), 1);
    QCOMPARE(rig.Count("C2: Programming Success, do verification......"), 1);
    QCOMPARE(rig.ui.boxes.size(), startBoxes);
    for (int n : {1, 2}) {
        const Gauge& g = st.panel.GaugeOf(n);
        QCOMPARE(g.progress, g.maximum);
        QVERIFY(g.color == GaugeColor::Blue);
    }
    // Both burns counted in the shared total.
    const auto& panels = st.panel.StatusBar1.panels;
    QVERIFY(panels.size() > 2);
    QVERIFY2(panels[2].text.find("Burn OK, Total: ") == 0, panels[2].text.c_str());
    QVERIFY(st.link.OkTotal >= 2);

    // Channel 1's chip read back over the line, streamed, in place of the image.
    rig.ForgetImage();
    st.panel.SpeedButtonRD.Click();
    QCOMPARE(rig.dialogs.shown.size(), size_t(1)); // the read-size dialog of a flash
    QCOMPARE(st.load.ReadSize, 4u << 20);
    QTRY_VERIFY_WITH_TIMEOUT(st.link.RawReadActive, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 60000);
    QCOMPARE(st.link.RawReadCount, 4u << 20);
    QVERIFY(std::equal(image.begin(), image.end(), st.buffer.data()));
    QCOMPARE(st.sums.ChipAcc32, loadedSums.ChipAcc32);
    QCOMPARE(st.sums.ChipCrc16, loadedSums.ChipCrc16);
    QCOMPARE(rig.ui.boxes.size(), startBoxes);
}

void TestOperationsPty::eepromAutoOnBothChannelsAndReadBack() {
    PtyRig rig;
    QVERIFY(Connect(rig, {}));
    Station& st = rig.St();
    const size_t startBoxes = rig.ui.boxes.size();
    QVERIFY(rig.Choose("24xx02"));
    QCOMPARE(st.chip.ChipSize, 256u);
    const std::vector<uint8_t> image = rig.LoadRandomImage(11);
    const ChecksumState loadedSums = st.sums;

    st.panel.EnEraseChk.SetChecked(true); // an EEPROM is written without an erase anyway
    st.panel.SpdBtnAutoP.Click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 30000);
    for (const char* c : {"C1: ", "C2: "}) {
        QCOMPARE(rig.Count(std::string(c) + "Operation Success!"), 1);
        QCOMPARE(rig.Count(std::string(c) + "Programming Success, do verification......"), 1);
        QCOMPARE(rig.Count(std::string(c) + "Chip has been Erased"), 0);
    }
    QCOMPARE(rig.Count("Operation Failed!"), 0);
    QCOMPARE(rig.ui.boxes.size(), startBoxes);

    rig.ForgetImage();
    st.panel.SpeedButtonRD.Click();
    QVERIFY(rig.dialogs.shown.empty()); // the whole EEPROM, without asking
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 30000);
    QCOMPARE(rig.Count("C1: Chip Data has been read out."), 1);
    QVERIFY(st.load.DataLoaded);
    QVERIFY(std::equal(image.begin(), image.end(), st.buffer.data()));
    QCOMPARE(st.sums.ChipAcc32, loadedSums.ChipAcc32);
    QCOMPARE(st.sums.ChipCrc16, loadedSums.ChipCrc16);
}

void TestOperationsPty::faultOnChannelTwoLeavesChannelOne_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("channel2Line");
    QTest::addColumn<bool>("errorBox");
    // The programmer refuses the verification with the verify-error code.
    QTest::newRow("verify error") << "2:error=verify:0x31" << " C2: Data verify error!" << true;
    // It answers the search and then nothing: the first block's allowance runs out.
    QTest::newRow("silence") << "2:silence-after=1" << "> 14:03:27 Chip 2 : Operation Time Out" << false;
}

void TestOperationsPty::faultOnChannelTwoLeavesChannelOne() {
    QFETCH(QString, fault);
    QFETCH(QString, channel2Line);
    QFETCH(bool, errorBox);
    PtyRig rig;
    QVERIFY(Connect(rig, {"--fault", fault}));
    Station& st = rig.St();
    const size_t startBoxes = rig.ui.boxes.size();
    QVERIFY(rig.Choose("24xx02"));
    rig.LoadRandomImage(3);
    const int okBefore = st.channel1.OkCount;

    st.panel.SpdBtnAutoP.Click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 30000);
    QCOMPARE(rig.Count("C1: Operation Success!"), 1);
    QCOMPARE(rig.Count("C1: Operation Failed!"), 0);
    QCOMPARE(rig.Count("C2: Operation Success!"), 0);
    QCOMPARE(rig.Count("C2: Operation Failed!"), 1);
    QVERIFY2(rig.Count(channel2Line.toStdString()) == 1, qPrintable(channel2Line));
    QVERIFY(st.channel1.OkCount > okBefore);
    QVERIFY(st.panel.GaugeBar1.color == GaugeColor::Blue);
    QVERIFY(st.panel.GaugeBar2.color == GaugeColor::Red);
    QCOMPARE(st.panel.GaugeBar2.progress, st.panel.GaugeBar2.maximum);
    if (errorBox) {
        QCOMPARE(rig.ui.boxes.size(), startBoxes + 1);
        QVERIFY(rig.ui.boxes.back().icon == BoxIcon::Error);
        QCOMPARE(rig.ui.boxes.back().text, std::string("Data verify error!"));
    } else {
        QCOMPARE(rig.ui.boxes.size(), startBoxes);
    }
    // Both channels take the next command: nothing was left half-running.
    QVERIFY(!st.channel1.Busy && !st.channel2.Busy);
}

QTEST_MAIN(TestOperationsPty)
#include "tst_operations_pty.moc"
