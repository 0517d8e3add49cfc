// Jobs on two programmers at the line's rate, the second one answering late: nothing the
// operator does meanwhile reaches a running job, and every chip of an online run gets a
// serial number of its own. The whole program's model with the real Qt serial port and
// the main window's timers, against tolvanqv-sim on pseudo-terminals.

#include "pty_rig.h"

#include "core/format.h"

using namespace tqv;
using pty::PtyRig;

namespace {

constexpr uint32_t SnAt = 0x100;
const std::string Refusal = ": Operation in progress, please wait until it ends!";

void OnlineNumbers(Station& st) {
    st.panel.CheckBoxSN.SetChecked(true);
    st.panel.ChkBoxPCSN.SetChecked(true);
    st.panel.SNEdit.SetText("0x1000");
    st.panel.GainEdit.SetText("1");
    st.panel.AddrEdit.SetText("0x100");
}

uint32_t NumberAt(const Station& st, uint32_t at) {
    return st.buffer[at] | (st.buffer[at + 1] << 8) | (st.buffer[at + 2] << 16) |
           (uint32_t{st.buffer[at + 3]} << 24);
}

// Channel 2 is part way through sending its image.
bool Channel2MidImage(const Station& st) {
    const ProgrammerChannel& ch = st.channel2;
    return (ch.Streaming || ch.StateCode == StProgramBlock) && ch.ProgressCount >= 64 &&
           ch.ProgressCount < ch.ProgressTotal / 2;
}

} // namespace

class TestJobsPty : public QObject {
    Q_OBJECT
private slots:
    void blockAutoRunsKeepTheirJobAndNumberEveryChip();
    void streamedAutoKeepsItsJobAndNumbersEachChannel();

private:
    // A chip choice and a file load, tried while channel 2 sends: both refused with the
    // message that names it, and the chip stays.
    static void TryChangesMidImage(PtyRig& rig, const QString& otherFile);
    static void ReadBackChannel1(PtyRig& rig, const std::vector<uint8_t>& image, uint32_t number);
};

void TestJobsPty::TryChangesMidImage(PtyRig& rig, const QString& otherFile) {
    Station& st = rig.St();
    QTRY_VERIFY_WITH_TIMEOUT(Channel2MidImage(st), 60000);
    const std::string chip = st.chip.ChipName;
    const size_t boxes = rig.ui.boxes.size();
    QVERIFY(!rig.Choose("24xx02") || st.chip.ChipName == chip);
    QCOMPARE(st.chip.ChipName, chip);
    QCOMPARE(rig.ui.boxes.size(), boxes + 1);
    const std::string& text = rig.ui.boxes.back().text;
    QVERIFY2(text.find("C2" + Refusal) != std::string::npos, text.c_str());
    rig.chooser.answers.clear();

    rig.files.answers.push_back(otherFile.toStdString());
    st.panel.SpdBtnOpen.Click();
    QCOMPARE(rig.files.answers.size(), size_t(1)); // no file dialog opened
    QCOMPARE(rig.ui.boxes.size(), boxes + 2);
    rig.files.answers.clear();
    QVERIFY(st.load.DataLoaded);
}

void TestJobsPty::ReadBackChannel1(PtyRig& rig, const std::vector<uint8_t>& image, uint32_t number) {
    Station& st = rig.St();
    rig.ForgetImage();
    st.panel.SpeedButtonRD.Click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 60000);
    QCOMPARE(NumberAt(st, SnAt), number);
    QVERIFY(std::equal(image.begin(), image.begin() + SnAt, st.buffer.data()));
    QVERIFY(std::equal(image.begin() + SnAt + 4, image.end(), st.buffer.data() + SnAt + 4));
}

void TestJobsPty::blockAutoRunsKeepTheirJobAndNumberEveryChip() {
    PtyRig rig;
    QVERIFY(rig.Connect({"--paced", "--answer-delay", "2:20"}));
    Station& st = rig.St();
    QVERIFY(rig.Choose("W25x40xx"));
    QVERIFY(!st.chip.LargeFlash);
    const std::vector<uint8_t> image = rig.LoadRandomImage(5);
    QTemporaryDir dir;
    QFile other(dir.filePath("other.bin"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(4096, '\x5A'));
    other.close();
    OnlineNumbers(st);
    st.panel.EnEraseChk.SetChecked(true);
    const size_t startBoxes = rig.ui.boxes.size();

    for (int run = 0; run < 3; ++run) {
        st.panel.SpdBtnAutoP.Click();
        if (run == 0) TryChangesMidImage(rig, other.fileName());
        QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 60000);
        QCOMPARE(st.panel.SNEdit.text, Fmt("0x%0.8x", 0x1002u + 2u * static_cast<uint32_t>(run)));
    }
    // Each programmer verified its chip against the sums of its own number.
    QCOMPARE(rig.Count("C1: Operation Success!"), 3);
    QCOMPARE(rig.Count("C2: Operation Success!"), 3);
    QCOMPARE(rig.Count("Operation Failed!"), 0);
    QCOMPARE(rig.ui.boxes.size(), startBoxes + 2);
    ReadBackChannel1(rig, image, 0x1004); // the last run's first chip
}

void TestJobsPty::streamedAutoKeepsItsJobAndNumbersEachChannel() {
    PtyRig rig;
    QVERIFY(rig.Connect({"--paced", "--answer-delay", "2:20"}));
    Station& st = rig.St();
    QVERIFY(rig.Choose("W25x16xx"));
    QVERIFY(st.chip.LargeFlash);
    const std::vector<uint8_t> image = rig.LoadRandomImage(9);
    QTemporaryDir dir;
    QFile other(dir.filePath("other.bin"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(4096, '\x5A'));
    other.close();
    OnlineNumbers(st);
    st.panel.EnEraseChk.SetChecked(true);

    st.panel.SpdBtnAutoP.Click();
    TryChangesMidImage(rig, other.fileName());
    QTRY_VERIFY_WITH_TIMEOUT(rig.Idle(), 120000);
    QCOMPARE(rig.Count("C1: Operation Success!"), 1);
    QCOMPARE(rig.Count("C2: Operation Success!"), 1);
    QCOMPARE(rig.Count("Operation Failed!"), 0);
    QCOMPARE(st.panel.SNEdit.text, std::string("0x00001002"));
    ReadBackChannel1(rig, image, 0x1000);
}

QTEST_MAIN(TestJobsPty)
#include "tst_jobs_pty.moc"
