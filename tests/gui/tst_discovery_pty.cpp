// The search end to end: the real Qt serial port against tolvanqv-sim serving two
// programmers on pseudo-terminals, and one of them unplugged afterwards.

#include "app/station.h"
#include "core/errors.h"
#include "link/requests.h"
#include "platform/port_source_qt.h"
#include "platform/serial_port_qt.h"
#include "pty_rig.h"
#include "support/fakes.h"

#include <QtTest>

using namespace tqv;

namespace {

// The whole line must match, time stamp and dots included; a line that merely contains the text
// does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

class TestDiscoveryPty : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void twoProgrammersFoundThenOneUnplugged();
    void openErrorNamesThePortAndTheReason();

private:
    // Starts the simulator with extra arguments and returns the two port paths.
    QStringList StartSim(const QStringList& extra);
    // Shared by the tests, with one simulator at a time: cleanup() stops it after each of them, so
    // every StartSim begins with none running.
    pty::SimProcess sim_;
};

void TestDiscoveryPty::init() {
    // A failed check in init() makes Qt Test skip the test function, so a missing simulator is
    // reported here by its path and not as a search that finds nothing.
    QVERIFY2(QFile::exists(pty::SimPath()), qPrintable(pty::SimPath()));
}

void TestDiscoveryPty::cleanup() {
    sim_.Stop();
    // The environment belongs to the whole process, so a port list left here would reach the next
    // test.
    qunsetenv("TOLVANQV_PORTS");
}

QStringList TestDiscoveryPty::StartSim(const QStringList& extra) {
    return sim_.Start(QStringList{"--fast"} + extra);
}

void TestDiscoveryPty::twoProgrammersFoundThenOneUnplugged() {
    // The fault names the programmer and the request: the search's identification is request 1 to
    // programmer 2, and the chip operation sent below is request 2, whose answer breaks off.
    const QStringList paths = StartSim({"--fault", "2:hangup-at=2"});
    QCOMPARE(paths.size(), 2);
    // Set before the refresh click, which fills the port list from this variable. The colon is the
    // separator the port source splits on.
    qputenv("TOLVANQV_PORTS", paths.join(':').toLocal8Bit());

    pty::PtySeams s;
    Station st(Edition::English, s.seams);
    st.InitRunState();

    st.panel.BitBtnFresh.Click();
    QCOMPARE(st.panel.ComboBoxCOM.items.size(), size_t(2));
    st.panel.BitBtnFindCOM.Click();
    // The search goes on in the event loop, which this macro keeps running until both devices are
    // counted or ten seconds have passed.
    QTRY_COMPARE_WITH_TIMEOUT(int(st.link.DevicesFound), 2, 10000);
    QVERIFY(st.channel1.Connected);
    QVERIFY(st.channel2.Connected);
    QVERIFY(s.ui.boxes.empty());
    QCOMPARE(st.panel.InfoPanel.caption, std::string("TolvanQV-Zeza V3.10"));
    const auto& lines = st.panel.InfoMemo.lines;
    const std::string p1 = paths[0].toStdString(), p2 = paths[1].toStdString();
    QVERIFY(HasLine(lines, "> 14:03:27 Checking Device 1 In " + p1 + "............"));
    QVERIFY(HasLine(lines, "> 14:03:27 Checking Device 2 In " + p2 + "............"));
    QVERIFY(HasLine(lines, "> 14:03:27 C1: Find Device: TolvanQV-Zeza V3.10!"));
    QVERIFY(HasLine(lines, "> 14:03:27 C2: Find Device: TolvanQV-Zeza V3.10!"));
    QVERIFY(st.panel.GaugeBar1.enabled && st.panel.GaugeBar2.enabled);

    // Programmer 2 goes away in the middle of its next answer.
    SendChipOp(st.linkCtx, st.channel2, CmdChipOp, OpReadId);
    QTRY_VERIFY_WITH_TIMEOUT(!st.channel2.Connected, 10000);
    QVERIFY(!s.port2.IsOpen());
    QVERIFY(!st.panel.GaugeBar2.enabled);
    QVERIFY(st.channel1.Connected);
    QVERIFY(s.port1.IsOpen());
    QCOMPARE(st.panel.ComboBoxCOM.items, std::vector<std::string>{p2}); // the first entry went
}

void TestDiscoveryPty::openErrorNamesThePortAndTheReason() {
    QtSerialPort port;
    try {
        port.Open("/dev/tqv-no-such-port");
        QFAIL("opened");
    } catch (const SerialError& e) {
        const std::string text = e.what();
        // Finding the prefix at position 0 means that the text starts with it.
        QVERIFY2(text.rfind("Error opening serial port:/dev/tqv-no-such-port (", 0) == 0, text.c_str());
        // The reason's wording depends on the system, so the test asks only that something stands
        // between the parentheses.
        QVERIFY2(text.size() > std::string("Error opening serial port:/dev/tqv-no-such-port ()").size(),
                 text.c_str());
    }
    QVERIFY(!port.IsOpen());
    // On a port that is not open, Write reports false and does not throw as Open does.
    QVERIFY(!port.Write(reinterpret_cast<const uint8_t*>("x"), 1));
    QtPortSource ports;
    QVERIFY(!ports.TestOpen("/dev/tqv-no-such-port"));
    // Empty pieces are dropped: the text splits into "/dev/a", "", "/dev/b" and "", and two names
    // remain.
    qputenv("TOLVANQV_PORTS", "/dev/a::/dev/b:");
    QCOMPARE(ports.ListCandidates(), (std::vector<std::string>{"/dev/a", "/dev/b"}));
}

QTEST_MAIN(TestDiscoveryPty)
#include "tst_discovery_pty.moc"
