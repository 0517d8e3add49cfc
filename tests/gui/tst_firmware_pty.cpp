// Firmware upgrades end to end: an image written by "tolvanqv-sim make-firmware", the
// real Qt serial ports, and tolvanqv-sim serving two programmers on pseudo-terminals
// that are upgraded at the same time.

#include "app/firmware_commands.h"
#include "app/startup.h"
#include "app/station.h"
#include "app/supervision.h"
#include "platform/port_source_qt.h"
#include "platform/serial_port_qt.h"
#include "pty_rig.h"
#include "support/fakes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tqv;

namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// A station on the real serial layer, its start-up image loaded from dir, with Timer1
// running as the main window runs it.
struct PtyStation : pty::PtySeams {
    Station st{Edition::English, seams};
    QTimer timer1;

    explicit PtyStation(const QString& dir) {
        st.InitRunState();
        st.StartDir = dir.toStdString();
        LoadStartupFirmware(st);
        QObject::connect(&timer1, &QTimer::timeout, [this] { Timer1Timer(st); });
        timer1.start(10);
    }
    const std::vector<std::string>& lines() const { return st.panel.InfoMemo.lines; }
};

} // namespace

class TestFirmwarePty : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loaderAndOlderProgrammerUpgradedTogether();
    void aHangUpFailsOneChannelAndTheOtherFinishes();

private:
    QStringList StartSim(const QStringList& extra);
    pty::SimProcess sim_;
    QTemporaryDir dir_;
};

void TestFirmwarePty::init() {
    QVERIFY2(QFile::exists(pty::SimPath()), qPrintable(pty::SimPath()));
    QVERIFY(dir_.isValid());
    const QString image = dir_.filePath(FirmwareImageName);
    QCOMPARE(QProcess::execute(pty::SimPath(), {"make-firmware", "--version", "V3.20", image}), 0);
    QVERIFY(QFile::exists(image));
}

void TestFirmwarePty::cleanup() {
    sim_.Stop();
    qunsetenv("TOLVANQV_PORTS");
}

QStringList TestFirmwarePty::StartSim(const QStringList& extra) {
    const QStringList paths = sim_.Start(QStringList{"--fast"} + extra);
    qputenv("TOLVANQV_PORTS", paths.join(':').toLocal8Bit());
    return paths;
}

void TestFirmwarePty::loaderAndOlderProgrammerUpgradedTogether() {
    QCOMPARE(StartSim({"--loader=1", "--fw-version", "2:V3.10"}).size(), 2);
    PtyStation s(dir_.path());
    QVERIFY(s.st.firmware.FirmwareValid);
    QCOMPARE(s.st.firmware.VersionText(), std::string("V3.20"));

    s.st.panel.BitBtnFresh.Click();
    s.st.panel.BitBtnFindCOM.Click();
    QTRY_VERIFY_WITH_TIMEOUT(HasLine(s.lines(), "Firmware 1 Upgrade Completed!") &&
                                 HasLine(s.lines(), "Firmware 2 Upgrade Completed!"),
                             20000);
    QVERIFY(HasLine(s.lines(), "> 14:03:27 开始升级编程器1固件......"));
    QVERIFY(HasLine(s.lines(), "> 14:03:27 开始升级编程器2固件......"));
    QVERIFY(HasLine(s.lines(), "C1: Operation Success!"));
    QVERIFY(HasLine(s.lines(), "C2: Operation Success!"));
    QVERIFY(s.ui.boxes.empty());

    // The programmers now run the image's firmware: the next search finds them current.
    s.st.panel.BitBtnFindCOM.Click();
    QTRY_COMPARE_WITH_TIMEOUT(int(s.st.link.DevicesFound), 2, 10000);
    QVERIFY(HasLine(s.lines(), "C1: Find Device: TolvanQV-Zeza V3.20!"));
    QVERIFY(HasLine(s.lines(), "C2: Find Device: TolvanQV-Zeza V3.20!"));
}

void TestFirmwarePty::aHangUpFailsOneChannelAndTheOtherFinishes() {
    // Request 1 is the identification, request 2 block 0: programmer 1 goes away in
    // the answer to block 4.
    QCOMPARE(StartSim({"--loader", "--fault", "1:hangup-at=6"}).size(), 2);
    PtyStation s(dir_.path());
    s.st.panel.BitBtnFresh.Click();
    s.st.panel.BitBtnFindCOM.Click();
    QTRY_VERIFY_WITH_TIMEOUT(HasLine(s.lines(), "Firmware 2 Upgrade Completed!"), 20000);
    // The channel whose programmer went ends when its port goes, without waiting for
    // its 500 ticks.
    QTRY_VERIFY_WITH_TIMEOUT(HasLine(s.lines(), "C1: Operation Failed!"), 20000);
    QVERIFY(HasLine(s.lines(), "C1: Programmer 1 on "));
    QVERIFY(HasLine(s.lines(), ": disconnected!"));
    QVERIFY(!HasLine(s.lines(), "Chip 1 : Operation Time Out"));
    QVERIFY(!HasLine(s.lines(), "Firmware 1 Upgrade Completed!"));
    QVERIFY(HasLine(s.lines(), "C2: Operation Success!"));
    QVERIFY(!s.st.channel1.Busy);
    QVERIFY(!s.port1.IsOpen());
    QVERIFY(s.port2.IsOpen());
}

QTEST_MAIN(TestFirmwarePty)
#include "tst_firmware_pty.moc"
