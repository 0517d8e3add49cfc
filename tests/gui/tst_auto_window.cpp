// Auto as the operator starts it, in the real main window on the offscreen platform:
// the toolbar button and F5, with two programmers of tolvanqv-sim on pseudo-terminals.
// What the window shows is read from its widgets, not from the model.

#include "pty_rig.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

#include <set>

using namespace tqv;
using pty::PtyRig;

namespace {

// What a gauge widget showed, sampled while the test waits. The binder pushes with the
// widget's signals blocked, so its own valueChanged says nothing.
struct GaugeTrace {
    explicit GaugeTrace(QProgressBar* bar) : bar(bar) {}
    QProgressBar* bar;
    std::vector<int> values;
    void Sample() {
        if (values.empty() || values.back() != bar->value()) values.push_back(bar->value());
    }
    size_t LongestRise() const {
        size_t best = values.empty() ? 0 : 1, run = best;
        for (size_t i = 1; i < values.size(); ++i) {
            run = values[i] > values[i - 1] ? run + 1 : 1;
            best = std::max(best, run);
        }
        return best;
    }
    size_t Distinct() const { return std::set<int>(values.begin(), values.end()).size(); }
    bool Full() const { return bar->value() == bar->maximum(); }
    // The chunk colour the binder's style sheet gives the bar.
    bool Shows(const char* colour) const { return bar->styleSheet().contains(QLatin1String(colour)); }
};

// Waits, sampling the gauges every 20 ms, until nothing runs on either channel.
bool WaitIdle(PtyRig& rig, std::initializer_list<GaugeTrace*> traces, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!rig.Idle() && t.elapsed() < timeoutMs) {
        QTest::qWait(20);
        for (GaugeTrace* g : traces)
            g->Sample();
    }
    QTest::qWait(100); // a few 10 ms ticks: the window follows the model on Timer1
    for (GaugeTrace* g : traces)
        g->Sample();
    return rig.Idle();
}

constexpr const char* Blue = "::chunk{background:#0000FF;}";
constexpr const char* Red = "::chunk{background:#FF0000;}";

template <class W> W* Find(QWidget& root, const char* name) {
    return root.findChild<W*>(QString::fromLatin1(name));
}

} // namespace

class TestAutoWindow : public QObject {
    Q_OBJECT
private slots:
    void toolbarAutoFillsBothGaugesBlue();
    void f5AutoWithAFaultTurnsChannelTwoRed();
};

void TestAutoWindow::toolbarAutoFillsBothGaugesBlue() {
    PtyRig rig;
    // At the line rate, so the block-by-block programming of 512 KiB takes seconds and
    // the gauges have time to be seen moving.
    QVERIFY(rig.Connect({"--paced"}));
    QVERIFY(rig.Choose("W25x40xx"));
    QVERIFY(!rig.St().chip.LargeFlash);
    rig.LoadRandomImage(5);
    QWidget& window = *rig.program->Windows().front();
    auto* bar1 = Find<QProgressBar>(window, "GaugeBar1");
    auto* bar2 = Find<QProgressBar>(window, "GaugeBar2");
    auto* auto_ = Find<QToolButton>(window, "SpdBtnAutoP");
    QVERIFY(bar1 && bar2 && auto_);
    QVERIFY(auto_->isVisible() && auto_->isEnabled());
    GaugeTrace g1(bar1), g2(bar2);

    QTest::mouseClick(auto_, Qt::LeftButton);
    QVERIFY(rig.St().channel1.Busy && rig.St().channel2.Busy);
    QVERIFY(WaitIdle(rig, {&g1, &g2}, 60000));

    for (GaugeTrace* g : {&g1, &g2}) {
        QVERIFY2(g->Distinct() >= 10, qPrintable(g->bar->objectName()));
        QVERIFY(g->Full());
        QVERIFY(g->Shows(Blue));
    }
    // Over the block programming the bar climbs: samples rising one after another.
    QVERIFY(g1.LongestRise() >= 3);
    QVERIFY(g2.LongestRise() >= 3);
    const QString memo = Find<QPlainTextEdit>(window, "InfoMemo")->toPlainText();
    QVERIFY(memo.contains("C1: Operation Success!"));
    QVERIFY(memo.contains("C2: Operation Success!"));
    QVERIFY(!memo.contains("Operation Failed!"));
    auto* ok = Find<QLabel>(window, "StatusBar1_2");
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("Burn OK, Total: %1").arg(rig.St().link.OkTotal));
    QVERIFY(rig.St().link.OkTotal >= 2);
}

void TestAutoWindow::f5AutoWithAFaultTurnsChannelTwoRed() {
    PtyRig rig;
    QVERIFY(rig.Connect({"--fast", "--fault", "2:error=verify:0x31"}));
    QVERIFY(rig.Choose("24xx02"));
    rig.LoadRandomImage(9);
    QWidget& window = *rig.program->Windows().front();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* bar1 = Find<QProgressBar>(window, "GaugeBar1");
    auto* bar2 = Find<QProgressBar>(window, "GaugeBar2");
    auto* ng = Find<QLabel>(window, "StatusBar1_3");
    QVERIFY(bar1 && bar2 && ng && Find<QLabel>(window, "StatusBar1_2"));
    GaugeTrace g1(bar1), g2(bar2);

    // Where the bars stand as the run starts: a 256-byte chip on a fast programmer can be
    // done before the first 20 ms sample.
    g1.Sample();
    g2.Sample();
    QTest::keyClick(&window, Qt::Key_F5);
    QVERIFY(rig.St().channel1.Busy && rig.St().channel2.Busy);
    QVERIFY(WaitIdle(rig, {&g1, &g2}, 30000));

    QVERIFY(g1.Full() && g1.Shows(Blue));
    QVERIFY(g2.Full() && g2.Shows(Red));
    QVERIFY(g2.Distinct() >= 2);
    // The programmer's failing completion report counts once in the NG panel.
    QCOMPARE(rig.St().link.NgTotal, 1);
    QCOMPARE(ng->text(), QStringLiteral("1"));
    // Channel 1's burn still counts in the OK panel.
    QCOMPARE(Find<QLabel>(window, "StatusBar1_2")->text(),
             QStringLiteral("Burn OK, Total: %1").arg(rig.St().link.OkTotal));
    const QString memo = Find<QPlainTextEdit>(window, "InfoMemo")->toPlainText();
    QVERIFY(memo.contains(" C2: Data verify error!"));
    QVERIFY(memo.contains("C2: Operation Failed!"));
    QVERIFY(memo.contains("C1: Operation Success!"));
}

QTEST_MAIN(TestAutoWindow)
#include "tst_auto_window.moc"
