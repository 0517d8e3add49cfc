// Programmers that come and go while the program runs: tolvanqv-sim unplugs one (its
// pseudo-terminal goes away) and plugs it in again (a new one, under the same link),
// while the whole program's model runs with its timers and its port watcher.

#include "platform/port_watcher.h"
#include "pty_rig.h"

#include <QTemporaryDir>

#include <csignal>

using namespace tqv;
using pty::PtyRig;

class TestHotplugPty : public QObject {
    Q_OBJECT
private slots:
    void unplugMidJobEndsItReplugComesBackOnItsChannel();
    void idleProgrammerOneGoesAndComesBack();

private:
    // Starts the simulator with links in a fresh directory, the program on them, and the
    // watcher that tells the program of changes.
    bool Start(PtyRig& rig, QTemporaryDir& dir, QtPortWatcher& watcher, const QStringList& extra = {});
    static void Plug(PtyRig& rig, int programmer) {
        kill(static_cast<pid_t>(rig.sim.Pid()), programmer == 1 ? SIGUSR1 : SIGUSR2);
    }
};

bool TestHotplugPty::Start(PtyRig& rig, QTemporaryDir& dir, QtPortWatcher& watcher,
                           const QStringList& extra) {
    if (!dir.isValid() || !rig.Connect(QStringList{"--link-dir", dir.path()} + extra)) return false;
    watcher.onChange = [&rig] { rig.program->PortsChanged(); };
    return watcher.Start();
}

void TestHotplugPty::unplugMidJobEndsItReplugComesBackOnItsChannel() {
    PtyRig rig;
    QTemporaryDir dir;
    QtPortWatcher watcher;
    // At the line rate, so that the job is still running when the programmer goes.
    QVERIFY(Start(rig, dir, watcher));
    Station& st = rig.St();
    const std::string link2 = (dir.path() + "/programmer2").toStdString();
    QCOMPARE(st.channel2.PortName, link2);
    QVERIFY(rig.Choose("W25x40xx"));
    const std::vector<uint8_t> image = rig.LoadRandomImage(3);
    st.panel.SpdBtnProg.Click();
    QTRY_VERIFY_WITH_TIMEOUT(st.panel.GaugeBar2.progress > 16, 10000);
    QVERIFY(st.channel1.Busy && st.channel2.Busy);

    Plug(rig, 2); // out
    QElapsedTimer noticed;
    noticed.start();
    QTRY_VERIFY_WITH_TIMEOUT(!st.channel2.Connected, 2000);
    QVERIFY(noticed.elapsed() < 2000);
    QCOMPARE(int(st.link.DevicesFound), 1);
    QVERIFY(!st.channel2.Busy);
    QCOMPARE(rig.Count("C2: Programmer 2 on " + link2 + ": disconnected!"), 1);
    QCOMPARE(rig.Count("C2: Operation Failed!"), 1);
    QCOMPARE(rig.Count("Chip 2 : Operation Time Out"), 0);
    QVERIFY(st.panel.GaugeBar2.color == GaugeColor::Red);
    QVERIFY(st.panel.GaugeBar2.progress < st.panel.GaugeBar2.maximum);
    QVERIFY(st.channel1.Busy); // the other programmer works on

    Plug(rig, 2); // back in, on a new terminal under the same name
    QTRY_VERIFY_WITH_TIMEOUT(st.channel2.Connected, 2000);
    QCOMPARE(st.channel2.PortName, link2);
    QCOMPARE(rig.Count("C2: Find Device: TolvanQV-Zeza V3.10!"), 2);
    // Two programmers at work, as the serial-number step counts them, not three.
    QCOMPARE(int(st.link.DevicesFound), 2);
    QVERIFY(st.channel1.Busy); // its arrival took nothing from channel 1

    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 30000);
    QCOMPARE(rig.Count("C1: Operation Success!"), 1);
    QCOMPARE(rig.Count("C1: Operation Failed!"), 0);
    QCOMPARE(rig.Count("Chip 1 : Operation Time Out"), 0);

    // The re-plugged programmer takes the next command on its own channel.
    st.panel.SpdBtnBlkChk.Click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 30000);
    QCOMPARE(rig.Count("C2: Operation Success!"), 1);
}

void TestHotplugPty::idleProgrammerOneGoesAndComesBack() {
    PtyRig rig;
    QTemporaryDir dir;
    QtPortWatcher watcher;
    QVERIFY(Start(rig, dir, watcher, {"--fast", "--fw-version", "1:V3.30"}));
    Station& st = rig.St();
    const std::string link1 = (dir.path() + "/programmer1").toStdString();
    QCOMPARE(st.panel.InfoPanel.caption, std::string("TolvanQV-Zeza V3.30"));

    Plug(rig, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!st.channel1.Connected, 2000);
    QCOMPARE(rig.Count("C1: Programmer 1 on " + link1 + ": disconnected!"), 1);
    // The lost programmer's version is not shown as if it were still there.
    QCOMPARE(st.panel.InfoPanel.caption, std::string("Device = ??????"));
    QVERIFY(st.channel2.Connected);

    Plug(rig, 1);
    QTRY_VERIFY_WITH_TIMEOUT(st.channel1.Connected, 2000);
    QCOMPARE(st.channel1.PortName, link1);
    QCOMPARE(st.panel.InfoPanel.caption, std::string("TolvanQV-Zeza V3.30"));
    QVERIFY(st.channel2.Connected);
    QCOMPARE(st.channel2.PortName, (dir.path() + "/programmer2").toStdString());

    // A search afterwards keeps both where they are.
    st.panel.BitBtnFindCOM.Click();
    QTRY_VERIFY_WITH_TIMEOUT(st.channel1.Connected && st.channel2.Connected, 5000);
    QCOMPARE(st.channel1.PortName, link1);
}

QTEST_MAIN(TestHotplugPty)
#include "tst_hotplug_pty.moc"
