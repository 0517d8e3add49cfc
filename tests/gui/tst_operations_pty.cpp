// The operations end to end: the whole program's model with the real Qt serial port and
// the main window's own timers, against tolvanqv-sim serving two programmers on
// pseudo-terminals. What a chip holds afterwards is read back over the same line.

#include "pty_rig.h"

#include "core/outcome.h"
#include "records/record_db.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <chrono>

using namespace tqv;
using pty::PtyRig;

class TestOperationsPty : public QObject {
    Q_OBJECT
private slots:
    void largeFlashDownloadAutoAndReadBack();
    void eepromAutoOnBothChannelsAndReadBack();
    void faultOnChannelTwoLeavesChannelOne_data();
    void faultOnChannelTwoLeavesChannelOne();
    void streamedProgramSucceedsNoEarlierThanItsLastByte();
};

void TestOperationsPty::largeFlashDownloadAutoAndReadBack() {
    PtyRig rig;
    QVERIFY(rig.Connect({"--fast"}));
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
    QCOMPARE(rig.Count("Start Transmitter Data......"), 2); // streamed 64 KiB blocks

    // Auto with the erase box ticked: erase, the streamed programming that Timer2 paces,
    // the verification and the burn count, on both channels at once.
    st.panel.EnEraseChk.SetChecked(true);
    st.panel.SpdBtnAutoP.Click();
    QVERIFY(st.channel1.Busy && st.channel2.Busy);
    QTRY_VERIFY_WITH_TIMEOUT(st.channel1.Streaming && st.channel2.Streaming, 20000);
    // The line's page follows the stream while it runs, not only at its start and end:
    // a report made since the stream began, with the percent part-way.
    const int64_t streamBegan = QDateTime::currentMSecsSinceEpoch();
    std::string why;
    const auto db = records::Connection::OpenLocal(rig.records.filePath("records.sqlite").toStdString(), &why);
    QVERIFY2(db, why.c_str());
    const auto midway = [&](int channel) {
        for (const LiveState& s : db->LiveStates(&why))
            if (s.channel == channel && s.working && s.updatedUtcMs > streamBegan && s.percent > 0 &&
                s.percent < 100)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(midway(1) && midway(2) && st.channel1.Streaming && st.channel2.Streaming, 15000);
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
    QCOMPARE(panels[2].text, "Burn OK, Total: " + std::to_string(st.link.OkTotal));
    QVERIFY(st.link.OkTotal >= 2);

    // Channel 1's chip read back over the line, streamed, in place of the image.
    rig.ForgetImage();
    st.panel.SpeedButtonRD.Click();
    QCOMPARE(rig.dialogs.shown.size(), size_t(1)); // the read-size dialog of a flash
    QCOMPARE(st.load.ReadSize, 4u << 20);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 60000);
    QCOMPARE(st.link.RawReadCount, 4u << 20);
    QVERIFY(std::equal(image.begin(), image.end(), st.buffer.data()));
    QCOMPARE(st.sums.ChipAcc32, loadedSums.ChipAcc32);
    QCOMPARE(st.sums.ChipCrc16, loadedSums.ChipCrc16);
    QCOMPARE(rig.ui.boxes.size(), startBoxes);
}

void TestOperationsPty::eepromAutoOnBothChannelsAndReadBack() {
    PtyRig rig;
    QVERIFY(rig.Connect({"--fast"}));
    Station& st = rig.St();
    const size_t startBoxes = rig.ui.boxes.size();
    QVERIFY(rig.Choose("24xx02"));
    QCOMPARE(st.chip.ChipSize, 256u);
    // This time the image comes from a file, through the load command.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<uint8_t> image(256);
    std::mt19937 gen(11);
    for (auto& b : image)
        b = static_cast<uint8_t>(gen());
    QFile file(dir.filePath("eeprom.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(reinterpret_cast<const char*>(image.data()), 256), qint64(256));
    file.close();
    rig.files.answers.push_back(file.fileName().toStdString());
    st.panel.SpdBtnOpen.Click();
    QVERIFY(st.load.DataLoaded);
    QCOMPARE(st.load.FileDataSize, 256u);
    QVERIFY(std::equal(image.begin(), image.end(), st.buffer.data()));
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

    // Each chip the window burned is on record, as the command line lists it.
    QProcess records;
    records.start(QStringLiteral(TQV_BINARY_DIR "/cli/tolvanqv-cli"), {"records", "--json"});
    QVERIFY(records.waitForFinished(30000));
    QCOMPARE(records.exitCode(), 0);
    const QList<QByteArray> lines = records.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(image.data()), 256),
                                 QCryptographicHash::Sha256)
            .toHex());
    for (int n = 1; n <= 2; ++n) {
        const QJsonObject o = QJsonDocument::fromJson(lines[n - 1]).object();
        QCOMPARE(o["channel"].toInt(), n);
        QCOMPARE(o["operation"].toString(), QStringLiteral("auto"));
        QCOMPARE(o["result"].toString(), QStringLiteral("ok"));
        QCOMPARE(o["chip"].toString(), QStringLiteral("24xx02"));
        QCOMPARE(o["image"].toString(), QStringLiteral("eeprom.bin"));
        QCOMPARE(o["job"].toString(), QStringLiteral("eeprom.bin"));
        QCOMPARE(o["image_sha256"].toString(), sha);
        QCOMPARE(o["text"].toString(), QStringLiteral("Operation Success!"));
        QVERIFY(o["identification"].toString().startsWith("TolvanQV-Zeza V"));
    }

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
    QTest::newRow("verify error") << "2:error=verify:0x31"
                                  << " C2: Data verify error!" << true;
    // It answers the search and then nothing: the first block's allowance runs out.
    QTest::newRow("silence") << "2:silence-after=1"
                             << "> 14:03:27 Chip 2 : Operation Time Out" << false;
}

void TestOperationsPty::faultOnChannelTwoLeavesChannelOne() {
    QFETCH(QString, fault);
    QFETCH(QString, channel2Line);
    QFETCH(bool, errorBox);
    PtyRig rig;
    QVERIFY(rig.Connect({"--fast", "--fault", fault}));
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

namespace {

// Milliseconds on the monotonic clock the simulator stamps its log with.
double MonotonicMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When each channel's operation was said to be over, and how.
struct EndTimes : OutcomeListener {
    std::array<double, 2> at{};
    std::array<bool, 2> ok{};
    void OperationEnded(const OperationOutcome& o) override {
        at.at(static_cast<size_t>(o.channel - 1)) = MonotonicMs();
        ok.at(static_cast<size_t>(o.channel - 1)) = o.ok;
    }
};

} // namespace

// A Program without a verification, at the line's rate: the window may say "Operation
// Success!" only once the programmer has the image's last chunk, which the simulator's
// log stamps on the same clock.
void TestOperationsPty::streamedProgramSucceedsNoEarlierThanItsLastByte() {
    PtyRig rig;
    rig.sim.CaptureLog();
    QVERIFY(rig.Connect({"--paced", "-v"}));
    Station& st = rig.St();
    QVERIFY(rig.Choose("W25x80xx"));
    rig.LoadRandomImage(17);
    EndTimes ends;
    st.linkCtx.outcomes.push_back(&ends);
    st.panel.SpdBtnProg.Click();
    QTRY_VERIFY_WITH_TIMEOUT(st.channel1.Streaming || st.channel2.Streaming, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 30000);
    st.linkCtx.outcomes.pop_back();
    QTest::qWait(300);
    const QString log = rig.sim.Log();
    for (int n = 1; n <= 2; ++n) {
        QVERIFY2(ends.ok.at(static_cast<size_t>(n - 1)), qPrintable(QString("channel %1 failed").arg(n)));
        QCOMPARE(rig.Count(" C" + std::to_string(n) + ": Operation Success!"), 1);
        const QRegularExpression done(
            QString("programmer %1: stream programmed, 32 chunks in all, at ([0-9.]+) ms").arg(n));
        const QRegularExpressionMatch m = done.match(log);
        QVERIFY2(m.hasMatch(), qPrintable(log));
        const double received = m.captured(1).toDouble();
        const double margin = ends.at.at(static_cast<size_t>(n - 1)) - received;
        qInfo("channel %d: success %.1f ms after the programmer had the last chunk", n, margin);
        QVERIFY2(margin >= 0, qPrintable(QString("success %1 ms early").arg(-margin)));
    }
}

QTEST_MAIN(TestOperationsPty)
#include "tst_operations_pty.moc"
