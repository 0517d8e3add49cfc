// The "Config Log File." window on the offscreen platform: every control of its model
// has a widget, the widgets show the start state, and the operator's clicks and typing
// reach the model's rules.

#include "gui/binder.h"
#include "gui/log_cfg_form.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_seams.h"
#include "support/fakes.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tqv;

namespace {

// Searches every level below root and returns null when no descendant has both this type and this
// object name. The tests use the result unchecked, so the names here must match the widgets'
// exactly.
template <class W> W* Find(QWidget* root, const char* name) {
    return root->findChild<W*>(QString::fromLatin1(name));
}

// The fakes, but with the Qt dialog registry, so the real window is shown modally.
struct QtRig {
    // The order of these members matters: the seams refer to the fakes and to dialogs, and the
    // program is built on the seams. Destruction runs the other way, so the program goes before
    // what it uses.
    test::Rig rig;
    QtDialogs dialogs;
    Seams seams{rig.ui, rig.clock, rig.random, rig.files, dialogs, rig.port1, rig.port2, rig.ports};
    Program program{Edition::English, seams, &dialogs};
    // Index 4 is the fifth window in the order the program creates them. The cast gives null if
    // another kind of window stands there, which the first test checks.
    TLogCfgForm* Form() { return qobject_cast<TLogCfgForm*>(program.Windows().at(4)); }
};

} // namespace

class TestLogCfgForm : public QObject {
    Q_OBJECT
private slots:
    void bindsEveryControlAndShowsTheStartState();
    void operatorNamesAUserLogAndOkCloses();
    void recheckingTheLogEnablesEveryChoice();
};

void TestLogCfgForm::bindsEveryControlAndShowsTheStartState() {
    QtRig r;
    TLogCfgForm* form = r.Form();
    QVERIFY(form);
    QCOMPARE(form->objectName(), QString("TLogCfgForm"));
    QStringList unbound;
    // The names are collected rather than counted, so that a failure prints the control that has
    // no widget.
    for (const char* n : form->Bound().Unbound())
        unbound << n;
    QCOMPARE(unbound, QStringList());

    QCOMPARE(form->windowTitle(), QString("Config Log File."));
    QCOMPARE(form->size(), QSize(573, 375));
    auto* log = Find<QCheckBox>(form, "CheckBoxLog");
    QVERIFY(log->isChecked());
    QCOMPARE(log->text(), QString("生成Logog文件"));
    auto* creat = Find<QGroupBox>(form, "RadioGrpCreat");
    QCOMPARE(creat->title(), QString("RadioGrpCreat"));
    QVERIFY(creat->isEnabled());
    QVERIFY(Find<QRadioButton>(creat, "RadioGrpCreat_0")->isChecked());
    QCOMPARE(Find<QRadioButton>(creat, "RadioGrpCreat_1")->text(), QString("客户指定Log文件"));
    auto* mode = Find<QGroupBox>(form, "RadioGrpMod");
    QCOMPARE(mode->title(), QString("RadioGroup1"));
    // At the start the automatic choice (button 0) is checked, and the mode group, the name field
    // and the browse button are all off. The next test shows that button 1 switches them on.
    QVERIFY(!mode->isEnabled());
    QCOMPARE(mode->findChildren<QRadioButton*>().size(), 3);
    QVERIFY(Find<QRadioButton>(mode, "RadioGrpMod_0")->isChecked());
    auto* name = Find<QLineEdit>(form, "EditLogName");
    QCOMPARE(name->text(), QString("QV_2016xx.log"));
    QVERIFY(!name->isEnabled());
    QVERIFY(!Find<QToolButton>(form, "SpeedButtonOP")->isEnabled());
    QCOMPARE(Find<QToolButton>(form, "SpeedButtonOP")->text(), QString("浏览"));
    QVERIFY(Find<QPushButton>(form, "OK")->isEnabled());
}

void TestLogCfgForm::operatorNamesAUserLogAndOkCloses() {
    QtRig r;
    TLogCfgForm* form = r.Form();
    TQVProgrammer* main = &r.program.MainWindow();
    bool stayedOpen = false, enabledByChoice = false;
    // Queued before the menu entry is triggered, because the trigger returns only when the modal
    // window closes; the steps then run inside that window's event loop. Results go into flags,
    // since a QVERIFY in here would leave only the lambda.
    QTimer::singleShot(0, [&] {
        auto* name = Find<QLineEdit>(form, "EditLogName");
        Find<QRadioButton>(form, "RadioGrpCreat_1")->click();
        enabledByChoice = name->isEnabled() && Find<QGroupBox>(form, "RadioGrpMod")->isEnabled() &&
                          Find<QToolButton>(form, "SpeedButtonOP")->isEnabled();
        Find<QRadioButton>(form, "RadioGrpMod_2")->click();
        // Empties the field, so the first OK meets an empty name and must keep the window open.
        // The second OK, after "run.log" is typed, closes it.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        Find<QPushButton>(form, "OK")->click();
        stayedOpen = form->isVisible();
        QTest::keyClicks(name, "run.log");
        Find<QPushButton>(form, "OK")->click();
    });
    QTimer::singleShot(5000, form, [form] { form->reject(); }); // never hang the run
    main->findChild<QAction*>("ConfigLogFile1")->trigger();

    QVERIFY(enabledByChoice);
    QVERIFY(stayedOpen);
    // Two clicks on OK but a single box: only the empty name was refused.
    QCOMPARE(int(r.rig.ui.boxes.size()), 1);
    QCOMPARE(QString::fromStdString(r.rig.ui.boxes[0].text), QString("请输入有效的Log文件名称！"));
    QVERIFY(!form->isVisible());
    const LogCfgForm& model = r.program.St().logCfg;
    QCOMPARE(model.TLogCfgForm.result, Window::Result::Ok);
    QCOMPARE(model.RadioGrpCreat.index, 1);
    QCOMPARE(model.RadioGrpMod.index, 2);
    QCOMPARE(QString::fromStdString(model.EditLogName.text), QString("run.log"));
}

// The operator switches the log off and on again with the automatic log chosen: every
// control the box switched off is on again in the window.
void TestLogCfgForm::recheckingTheLogEnablesEveryChoice() {
    QtRig r;
    TLogCfgForm* form = r.Form();
    QStringList offAfterOff, offAfterOn;
    // The lists below are filled in this order and compared with it, so the expected names must
    // keep it too.
    const char* const names[] = {"RadioGrpCreat", "RadioGrpMod", "EditLogName", "SpeedButtonOP"};
    QTimer::singleShot(0, [&] {
        auto* log = Find<QCheckBox>(form, "CheckBoxLog");
        log->click();
        for (const char* n : names)
            if (!Find<QWidget>(form, n)->isEnabled()) offAfterOff << n;
        // The box starts checked, so the first click switched the log off and this one switches it
        // on.
        log->click();
        for (const char* n : names)
            if (!Find<QWidget>(form, n)->isEnabled()) offAfterOn << n;
        Find<QPushButton>(form, "OK")->click();
    });
    QTimer::singleShot(5000, form, [form] { form->reject(); }); // never hang the run
    r.program.MainWindow().findChild<QAction*>("ConfigLogFile1")->trigger();

    QCOMPARE(offAfterOff, QStringList({"RadioGrpCreat", "RadioGrpMod", "EditLogName", "SpeedButtonOP"}));
    // This is not the start state: there, three of these four were off with the same automatic
    // choice checked.
    QCOMPARE(offAfterOn, QStringList());
    QVERIFY(Find<QRadioButton>(form, "RadioGrpCreat_0")->isChecked());
}

QTEST_MAIN(TestLogCfgForm)
#include "tst_log_cfg_form.moc"
