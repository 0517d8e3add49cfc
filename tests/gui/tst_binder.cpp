// The binder against a small window of every control kind: model changes reach the
// widgets, and the operator's actions reach the model and its handlers. Then the
// program's windows on the Qt port and scheduler: what the ports, the deferred calls and
// the handlers of any window change is shown, and a tick pushes only what moved.

#include "core/panel.h"
#include "gui/binder.h"
#include "gui/bindings/binding.h"
#include "gui/bindings/gauge.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_seams.h"
#include "platform/serial_port_qt.h"
#include "support/fakes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace tqv;

namespace {

struct Model : ControlSet {
    tqv::Window Form{this, "Form"};
    Group Menu1{this, "Menu1"};
    Button Entry1{this, "Entry1"};
    Button Push1{this, "Push1"};
    Label Label1{this, "Label1"};
    Check Check1{this, "Check1"};
    Radio Radio1{this, "Radio1"};
    Combo Combo1{this, "Combo1"};
    Edit Edit1{this, "Edit1"};
    Spin Spin1{this, "Spin1"};
    Pages Pages1{this, "Pages1"};
    Tab Page1{this, "Page1"};
    Tab Page2{this, "Page2"};
    Gauge Gauge1{this, "Gauge1"};
    Memo Memo1{this, "Memo1"};
    StatusBar Bar1{this, "Bar1"};
    Label Missing1{this, "Missing1"};
};

template <class W> W* Make(QWidget* parent, QLayout* layout, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    layout->addWidget(w);
    return w;
}

struct Form {
    QDialog dialog;
    QMenu* menu;
    QAction* entry;
    QTabWidget* pages;
    Form() {
        dialog.setObjectName("Form");
        auto* layout = new QVBoxLayout(&dialog);
        auto* bar = new QMenuBar(&dialog);
        layout->setMenuBar(bar);
        menu = bar->addMenu("x");
        menu->setObjectName("Menu1");
        entry = menu->addAction("y");
        entry->setObjectName("Entry1");
        Make<QPushButton>(&dialog, layout, "Push1");
        Make<QLabel>(&dialog, layout, "Label1");
        Make<QCheckBox>(&dialog, layout, "Check1");
        Make<QGroupBox>(&dialog, layout, "Radio1");
        Make<QComboBox>(&dialog, layout, "Combo1");
        Make<QLineEdit>(&dialog, layout, "Edit1");
        Make<QSpinBox>(&dialog, layout, "Spin1");
        pages = Make<QTabWidget>(&dialog, layout, "Pages1");
        for (const char* n : {"Page1", "Page2"}) {
            auto* page = new QWidget;
            page->setObjectName(n);
            pages->addTab(page, "?");
        }
        Make<QProgressBar>(&dialog, layout, "Gauge1");
        Make<QPlainTextEdit>(&dialog, layout, "Memo1");
        Make<QStatusBar>(&dialog, layout, "Bar1");
    }
    template <class W> W* Get(const char* name) { return dialog.findChild<W*>(name); }
};

// The program with the Qt serial port on channel 1 and the Qt scheduler, fakes elsewhere.
struct QtProgram {
    test::FixedClock clock;
    test::SeededRandom random;
    test::RecordingUi ui;
    test::ScriptedFileDialogs files;
    QtDialogs dialogs;
    QtSerialPort port1;
    test::RecordingPort port2;
    test::ListedPorts ports;
    QtScheduler scheduler;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};
    std::unique_ptr<Program> program;

    QtProgram() {
        seams.scheduler = &scheduler;
        program = std::make_unique<Program>(Edition::English, seams, &dialogs);
        program->Start();
    }
    Panel& panel() { return program->St().panel; }
    TQVProgrammer& main() { return program->MainWindow(); }
    template <class W> W* Main(const char* name) { return main().findChild<W*>(name); }
};

// A secondary window with a model of its own, as the program's dialogs have.
struct Side : ControlSet {
    Button Push1{this, "Push1"};
    Label Label1{this, "Label1"};
};

struct SideWindow {
    QDialog dialog;
    QPushButton* push;
    QLabel* label;
    explicit SideWindow(QWidget* parent)
        : dialog(parent), push(new QPushButton(&dialog)), label(new QLabel(&dialog)) {
        push->setObjectName("Push1");
        label->setObjectName("Label1");
    }
};

} // namespace

class TestBinder : public QObject {
    Q_OBJECT
private slots:
    void pushesEveryKind();
    void pushesOnlyChanges();
    void everyKindHasItsBinding();
    void laterChangesReachEveryKind();
    void controlOnAnotherWidgetClassKeepsTheSharedState();
    void gaugeShowsProgressAGrownMaximumMakesRoomFor();
    void aTicksGaugeStepHeldBackArrivesOnItsOwn();
    void operatorActionsReachTheModel();
    void memoAppendsAndRestartsAfterClear();
    void memoFollowsABoundThatDropsTheOldestLines();
    void closeRequestEndsTheDialog();
    void showModalRunsTheRegisteredDialog();
    void fileDialogFiltersInQtForm();
    void fileDialogShowsTheFilterLabelsAsWritten_data();
    void fileDialogShowsTheFilterLabelsAsWritten();
    void fileDialogConfirmsOnlyWhenAsked();
    void fileDialogKeepsQtsTitleWithoutOneOfItsOwn();
    void bindsOnlyWidgetsOfItsOwnWindow();
    void untouchedModelIsNotPushed();
    void portEventsAndDeferredCallsReachTheWindow();
    void handlersReachTheOtherWindows();
    void ticksPushOnlyTheWindowsThatMoved();
    void dialogOpensOverTheCurrentState();
};

void TestBinder::pushesEveryKind() {
    Model m;
    m.Form.caption = "Caption";
    m.Menu1.visible = false;
    m.Entry1.caption = "&Entry";
    m.Entry1.enabled = false;
    m.Push1.caption = "Push";
    m.Push1.hint = "a hint";
    m.Label1.caption = "Label";
    m.Check1.caption = "Check";
    m.Check1.checked = true;
    m.Radio1.caption = "Group";
    m.Radio1.items = {"a", "b", "c"};
    m.Radio1.columns = 2;
    m.Radio1.index = 2;
    m.Combo1.items = {"one", "two"};
    m.Combo1.Select(1);
    m.Edit1.text = "0x10";
    m.Edit1.maxLength = 4;
    m.Edit1.readOnly = true;
    m.Spin1.min = 10;
    m.Spin1.max = 2000;
    m.Spin1.step = 10;
    m.Spin1.value = 100;
    m.Pages1.active = 1;
    m.Page1.caption = "First";
    m.Page2.caption = "Second";
    m.Page1.visible = false;
    m.Gauge1.maximum = 50;
    m.Gauge1.progress = 25;
    m.Gauge1.color = GaugeColor::Red;
    m.Bar1.panels = {{"p0", 200}, {"p1", 50}};
    Form f;
    Binder b(m, &f.dialog);

    QCOMPARE(b.Unbound(), std::vector<const char*>{"Missing1"});
    QCOMPARE(f.dialog.windowTitle(), QString("Caption"));
    QVERIFY(!f.menu->menuAction()->isVisible());
    QCOMPARE(f.entry->text(), QString("&Entry"));
    QVERIFY(!f.entry->isEnabled());
    QCOMPARE(f.Get<QPushButton>("Push1")->text(), QString("Push"));
    QCOMPARE(f.Get<QPushButton>("Push1")->toolTip(), QString("a hint"));
    QCOMPARE(f.Get<QLabel>("Label1")->text(), QString("Label"));
    QVERIFY(f.Get<QCheckBox>("Check1")->isChecked());
    QCOMPARE(f.Get<QGroupBox>("Radio1")->title(), QString("Group"));
    auto radios = f.Get<QGroupBox>("Radio1")->findChildren<QRadioButton*>();
    QCOMPARE(radios.size(), 3);
    QVERIFY(!radios[0]->isChecked() && !radios[1]->isChecked() && radios[2]->isChecked());
    auto* combo = f.Get<QComboBox>("Combo1");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentIndex(), 1);
    auto* edit = f.Get<QLineEdit>("Edit1");
    QCOMPARE(edit->text(), QString("0x10"));
    QCOMPARE(edit->maxLength(), 4);
    QVERIFY(edit->isReadOnly());
    auto* spin = f.Get<QSpinBox>("Spin1");
    QCOMPARE(spin->minimum(), 10);
    QCOMPARE(spin->maximum(), 2000);
    QCOMPARE(spin->singleStep(), 10);
    QCOMPARE(spin->value(), 100);
    QCOMPARE(f.pages->currentIndex(), 1);
    QVERIFY(!f.pages->isTabVisible(0));
    QCOMPARE(f.pages->tabText(1), QString("Second"));
    auto* gauge = f.Get<QProgressBar>("Gauge1");
    QCOMPARE(gauge->maximum(), 50);
    QCOMPARE(gauge->value(), 25);
    QVERIFY(gauge->styleSheet().contains("#FF0000"));
    auto labels = f.Get<QStatusBar>("Bar1")->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels[0]->text(), QString("p0"));
    QCOMPARE(labels[0]->width(), 200);

    // The list replaced from code rebuilds the buttons without running the handler.
    int clicks = 0;
    m.Radio1.onClick = [&] { ++clicks; };
    m.Radio1.items = {"x", "y"};
    m.Radio1.index = 0;
    m.Touch();
    b.Sync();
    radios = f.Get<QGroupBox>("Radio1")->findChildren<QRadioButton*>();
    QCOMPARE(radios.size(), 2);
    QCOMPARE(radios[0]->text(), QString("x"));
    QVERIFY(radios[0]->isChecked());
    QCOMPARE(clicks, 0);
}

void TestBinder::pushesOnlyChanges() {
    Model m;
    m.Edit1.text = "abc";
    Form f;
    Binder b(m, &f.dialog);
    auto* edit = f.Get<QLineEdit>("Edit1");
    // A widget changed behind the binder's back keeps its state while the model is
    // unchanged: the binder does not reset what it already pushed.
    edit->setText("typed");
    m.Touch();
    b.Sync();
    QCOMPARE(edit->text(), QString("typed"));
    m.Edit1.text = "new";
    m.Touch();
    b.Sync();
    QCOMPARE(edit->text(), QString("new"));
}

namespace {

std::vector<ControlKind> AllKinds() {
    std::vector<ControlKind> kinds;
    // Window is the last kind.
    for (int k = 0; k <= static_cast<int>(ControlKind::Window); ++k)
        kinds.push_back(static_cast<ControlKind>(k));
    return kinds;
}

struct NoHost : BindingHost {
    QObject receiver;
    QObject* Receiver() override { return &receiver; }
    void OperatorActed() override {}
    bool Pushing() const override { return false; }
};

} // namespace

// The fixture holds a control of every kind, and each kind maps to a binding class that
// takes its model struct: a kind left out or mapped to another kind's class is caught.
void TestBinder::everyKindHasItsBinding() {
    Model m;
    NoHost host;
    QWidget widget;
    std::vector<ControlKind> seen;
    for (Control* c : m.Controls()) {
        seen.push_back(c->kind);
        auto b = MakeBinding(*c, &widget, host);
        QVERIFY2(b, c->name);
        QCOMPARE(&b->Model(), c);
    }
    for (ControlKind k : AllKinds())
        QVERIFY2(std::find(seen.begin(), seen.end(), k) != seen.end(),
                 qPrintable(QStringLiteral("no control of kind %1 in the fixture").arg(static_cast<int>(k))));
}

// After the first push each kind still follows its model: its own fields live in its own
// binding now, and a field whose cache is shared or never updated would show only once.
void TestBinder::laterChangesReachEveryKind() {
    Model m;
    m.Radio1.items = {"a", "b", "c"};
    m.Radio1.index = 0;
    m.Combo1.items = {"one", "two"};
    m.Combo1.Select(0);
    m.Spin1.max = 1000;
    m.Bar1.panels = {{"p0", 100}, {"p1", 50}};
    m.Memo1.Append("first");
    Form f;
    Binder b(m, &f.dialog);
    auto* gauge = f.Get<QProgressBar>("Gauge1");
    auto* bar = f.Get<QStatusBar>("Bar1");
    auto* memo = f.Get<QPlainTextEdit>("Memo1");
    auto* edit = f.Get<QLineEdit>("Edit1");
    auto* combo = f.Get<QComboBox>("Combo1");
    auto* spin = f.Get<QSpinBox>("Spin1");

    std::string tag;
    const auto Qs = [](const std::string& t) { return QString::fromStdString(t); };
    struct Row {
        ControlKind kind;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const std::vector<Row> rows{
        {ControlKind::Window, [&] { m.Form.caption = "title " + tag; },
         [&] { return f.dialog.windowTitle() == Qs("title " + tag); }},
        {ControlKind::Group, [&] { m.Menu1.caption = "&Menu " + tag; },
         [&] { return f.menu->title() == Qs("&Menu " + tag); }},
        {ControlKind::Button,
         [&] {
             m.Entry1.caption = "entry " + tag;
             m.Push1.hint = "hint " + tag;
         },
         [&] {
             return f.entry->text() == Qs("entry " + tag) &&
                    f.Get<QPushButton>("Push1")->toolTip() == Qs("hint " + tag);
         }},
        {ControlKind::Label, [&] { m.Label1.caption = "label " + tag; },
         [&] { return f.Get<QLabel>("Label1")->text() == Qs("label " + tag); }},
        {ControlKind::Check, [&] { m.Check1.checked = !m.Check1.checked; },
         [&] { return f.Get<QCheckBox>("Check1")->isChecked() == m.Check1.checked; }},
        {ControlKind::Radio, [&] { m.Radio1.index = m.Radio1.index == 2 ? 1 : 2; },
         [&] {
             auto radios = f.Get<QGroupBox>("Radio1")->findChildren<QRadioButton*>();
             return radios.size() == 3 && !radios[0]->isChecked() && radios[m.Radio1.index]->isChecked() &&
                    !radios[3 - m.Radio1.index]->isChecked();
         }},
        {ControlKind::Combo,
         [&] {
             m.Combo1.items = {"one", "two", "three " + tag};
             m.Combo1.Select(2);
         },
         [&] { return combo->count() == 3 && combo->currentText() == Qs("three " + tag); }},
        {ControlKind::Edit,
         [&] {
             m.Edit1.text = "edit " + tag;
             m.Edit1.placeholder = "type " + tag;
             m.Edit1.readOnly = !m.Edit1.readOnly;
         },
         [&] {
             return edit->text() == Qs("edit " + tag) && edit->placeholderText() == Qs("type " + tag) &&
                    edit->isReadOnly() == m.Edit1.readOnly;
         }},
        {ControlKind::Spin,
         [&] {
             m.Spin1.value += 321;
             m.Spin1.step += 7;
         },
         [&] { return spin->value() == m.Spin1.value && spin->singleStep() == m.Spin1.step; }},
        {ControlKind::Pages, [&] { m.Pages1.active = 1 - m.Pages1.active; },
         [&] { return f.pages->currentIndex() == m.Pages1.active; }},
        {ControlKind::Tab,
         [&] {
             m.Page2.caption = "tab " + tag;
             m.Page2.enabled = !m.Page2.enabled;
         },
         [&] {
             return f.pages->tabText(1) == Qs("tab " + tag) && f.pages->isTabEnabled(1) == m.Page2.enabled;
         }},
        {ControlKind::Gauge,
         [&] {
             m.Gauge1.progress += 30;
             m.Gauge1.color = m.Gauge1.color == GaugeColor::Green ? GaugeColor::Red : GaugeColor::Green;
         },
         [&] {
             return gauge->value() == m.Gauge1.progress &&
                    gauge->styleSheet().contains(m.Gauge1.color == GaugeColor::Green ? "#008000" : "#FF0000");
         }},
        {ControlKind::Memo, [&] { m.Memo1.Append("line " + std::to_string(m.Memo1.lines.size())); },
         [&] {
             QStringList lines;
             for (const auto& l : m.Memo1.lines)
                 lines << QString::fromStdString(l);
             return memo->toPlainText() == lines.join('\n');
         }},
        {ControlKind::StatusBar, [&] { m.Bar1.panels[1].text = "p1 " + tag; },
         [&] {
             auto labels = bar->findChildren<QLabel*>();
             return labels.size() == 2 && labels[1]->text() == Qs("p1 " + tag);
         }},
    };
    for (ControlKind k : AllKinds())
        QVERIFY2(std::any_of(rows.begin(), rows.end(), [k](const Row& r) { return r.kind == k; }),
                 qPrintable(QStringLiteral("no row for kind %1").arg(static_cast<int>(k))));
    // Twice: the second round changes what the first one set.
    for (const char* round : {"a", "b"}) {
        tag = round;
        for (const Row& r : rows) {
            r.change();
            m.Touch();
            b.Sync();
            QVERIFY2(
                r.shown(),
                qPrintable(QStringLiteral("kind %1, round %2").arg(static_cast<int>(r.kind)).arg(round)));
        }
    }
}

// A layout that gives a control a widget of another class than its kind's: the binding
// pushes what it can (the shared state), ignores the rest and survives the operator.
void TestBinder::controlOnAnotherWidgetClassKeepsTheSharedState() {
    Model m;
    m.Radio1.items = {"a", "b"};
    m.Bar1.panels = {{"p", 10}};
    m.Memo1.Append("line");
    QDialog window;
    window.setObjectName("Form");
    auto* layout = new QVBoxLayout(&window);
    std::vector<QLabel*> labels;
    for (Control* c : m.Controls())
        if (c->kind != ControlKind::Window) labels.push_back(Make<QLabel>(&window, layout, c->name));
    Binder b(m, &window);
    QVERIFY(b.Unbound().empty());
    for (Control* c : m.Controls()) {
        c->caption = std::string("caption of ") + c->name;
        c->visible = false;
    }
    m.Touch();
    b.Sync();
    for (QLabel* l : labels) {
        const Control* c = m.Find(l->objectName().toStdString());
        QVERIFY(c);
        if (c->kind == ControlKind::Tab) continue; // a page's state goes to its tab, and there is none
        QVERIFY2(l->isHidden(), c->name);
        QCOMPARE(l->text(), QString::fromStdString(c->caption));
    }
    QCOMPARE(window.windowTitle(), QString("caption of Form"));
}

// Progress that the old maximum cut is shown in full once the maximum grows, without
// the progress itself moving.
void TestBinder::gaugeShowsProgressAGrownMaximumMakesRoomFor() {
    Model m;
    m.Gauge1.maximum = 100;
    m.Gauge1.progress = 150;
    Form f;
    Binder b(m, &f.dialog);
    auto* gauge = f.Get<QProgressBar>("Gauge1");
    QCOMPARE(gauge->value(), 100);
    m.Gauge1.maximum = 200;
    m.Touch();
    b.Sync();
    QCOMPARE(gauge->maximum(), 200);
    QCOMPARE(gauge->value(), 150);
}

// A tick shows a gauge's steps at most every StepInterval; with no ticks to come, the
// step it holds back comes by itself, with no touch and no tick after it, and the next
// one waits its turn again.
void TestBinder::aTicksGaugeStepHeldBackArrivesOnItsOwn() {
    Model m;
    m.Gauge1.maximum = 100;
    m.Gauge1.progress = 10;
    Form f;
    Binder b(m, &f.dialog);
    auto* gauge = f.Get<QProgressBar>("Gauge1");
    QCOMPARE(gauge->value(), 10);
    const auto tick = [&](int progress) {
        m.Gauge1.progress = progress;
        m.Touch();
        b.Sync(Binder::Pace::Paced);
    };
    QElapsedTimer since;
    since.start();
    tick(20);
    QCOMPARE(gauge->value(), 10);
    QTRY_COMPARE_WITH_TIMEOUT(gauge->value(), 20, 2000);
    QVERIFY(since.elapsed() >= GaugeBinding::StepInterval.count() - 20);
    tick(30);
    QCOMPARE(gauge->value(), 20);
    QTRY_COMPARE_WITH_TIMEOUT(gauge->value(), 30, 2000);
    // An unpaced push (an operator's action, a call) shows the step at once.
    m.Gauge1.progress = 40;
    m.Touch();
    b.Sync();
    QCOMPARE(gauge->value(), 40);

    // While ticks are coming, the held step waits for the next one, touched or not,
    // rather than for a timer of its own.
    bool ticking = true;
    b.ticksComing = [&] { return ticking; };
    tick(50);
    QCOMPARE(gauge->value(), 40);
    QTest::qWait(2 * GaugeBinding::StepInterval.count());
    QCOMPARE(gauge->value(), 40);
    b.Sync(Binder::Pace::Paced);
    QCOMPARE(gauge->value(), 50);
    // Once the ticks have stopped, the timer brings it again.
    tick(60);
    QCOMPARE(gauge->value(), 50);
    ticking = false;
    tick(70);
    QTRY_COMPARE_WITH_TIMEOUT(gauge->value(), 70, 2000);
}

void TestBinder::operatorActionsReachTheModel() {
    Model m;
    m.Radio1.items = {"a", "b"};
    m.Radio1.index = 0;
    m.Combo1.items = {"one", "two"};
    m.Spin1.max = 1000;
    Form f;
    Binder b(m, &f.dialog);
    std::vector<std::string> events;
    // Each handler changes another control, as the program's handlers do; the binder
    // must show that change too.
    m.Push1.onClick = [&] {
        events.push_back("push");
        m.Label1.caption = "pushed";
    };
    m.Entry1.onClick = [&] { events.push_back("entry"); };
    m.Check1.onClick = [&] { events.push_back(m.Check1.checked ? "check on" : "check off"); };
    m.Radio1.onClick = [&] { events.push_back("radio " + std::to_string(m.Radio1.index)); };
    m.Combo1.onChange = [&] { events.push_back("combo " + m.Combo1.text); };
    m.Edit1.onChange = [&] {
        events.push_back("edit " + m.Edit1.text);
        m.Gauge1.progress = 7;
    };

    QTest::mouseClick(f.Get<QPushButton>("Push1"), Qt::LeftButton);
    QCOMPARE(f.Get<QLabel>("Label1")->text(), QString("pushed"));
    f.entry->trigger();
    f.Get<QCheckBox>("Check1")->click();
    QVERIFY(m.Check1.checked);
    auto radios = f.Get<QGroupBox>("Radio1")->findChildren<QRadioButton*>();
    QVERIFY(radios.size() > 1);
    radios[1]->click();
    QCOMPARE(m.Radio1.index, 1);
    auto* combo = f.Get<QComboBox>("Combo1");
    emit combo->activated(1); // what a choice from the list sends
    QCOMPARE(m.Combo1.index, 1);
    auto* edit = f.Get<QLineEdit>("Edit1");
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QCOMPARE(m.Edit1.text, std::string("ab"));
    QCOMPARE(f.Get<QProgressBar>("Gauge1")->value(), 7);
    f.Get<QSpinBox>("Spin1")->setValue(40);
    QCOMPARE(m.Spin1.value, 40);
    f.pages->setCurrentIndex(1);
    QCOMPARE(m.Pages1.active, 1);

    const std::vector<std::string> want{"push",      "entry",  "check on", "radio 1",
                                        "combo two", "edit a", "edit ab"};
    QCOMPARE(events, want);

    // The model's focus request moves the focus once.
    m.Edit1.focusRequested = true;
    f.Get<QPushButton>("Push1")->setFocus();
    m.Touch();
    b.Sync();
    QVERIFY(!m.Edit1.focusRequested);
}

void TestBinder::memoAppendsAndRestartsAfterClear() {
    Model m;
    Form f;
    Binder b(m, &f.dialog);
    auto* memo = f.Get<QPlainTextEdit>("Memo1");
    m.Memo1.Append("one");
    m.Touch();
    b.Sync();
    m.Memo1.Append("two");
    m.Memo1.Append("three");
    m.Touch();
    b.Sync();
    QCOMPARE(memo->toPlainText(), QString("one\ntwo\nthree"));
    m.Memo1.Clear();
    m.Touch();
    b.Sync();
    QCOMPARE(memo->toPlainText(), QString());
    m.Memo1.Append("four");
    m.Touch();
    b.Sync();
    QCOMPARE(memo->toPlainText(), QString("four"));
    // A clear followed by as many new lines as before still starts again.
    m.Memo1.Clear();
    m.Memo1.Append("five");
    m.Touch();
    b.Sync();
    QCOMPARE(memo->toPlainText(), QString("five"));
}

void TestBinder::memoFollowsABoundThatDropsTheOldestLines() {
    Model m;
    Form f;
    Binder b(m, &f.dialog);
    auto* memo = f.Get<QPlainTextEdit>("Memo1");
    m.Memo1.maxLines = 4;
    m.Memo1.droppedText = "[%s]";
    for (const char* line : {"a", "b", "c"})
        m.Memo1.Append(line);
    m.Touch();
    b.Sync();
    // Past the bound between two syncs: as many lines as the widget had, other ones.
    m.Memo1.Append("d");
    m.Memo1.Append("e");
    m.Touch();
    b.Sync();
    QCOMPARE(memo->toPlainText(), QString("[2]\nc\nd\ne"));
    m.Memo1.Append("f");
    m.Touch();
    b.Sync();
    QCOMPARE(memo->toPlainText(), QString("[3]\nd\ne\nf"));
}

void TestBinder::closeRequestEndsTheDialog() {
    Model m;
    Form f;
    Binder b(m, &f.dialog);
    m.Push1.onClick = [&] { m.Form.Close(tqv::Window::Result::Ok); };
    QTimer::singleShot(0, [&] { f.Get<QPushButton>("Push1")->click(); });
    QCOMPARE(f.dialog.exec(), int(QDialog::Accepted));
    QVERIFY(!m.Form.closeRequested);
}

void TestBinder::showModalRunsTheRegisteredDialog() {
    Model m;
    Form f;
    Binder b(m, &f.dialog);
    QtDialogs dialogs;
    dialogs.Register(m, &f.dialog, &b);
    m.Push1.onClick = [&] { m.Form.Close(tqv::Window::Result::Ok); };

    // The binder pushes before the dialog opens: the dialog shows the model's state.
    m.Label1.caption = "set before showing";
    QString shown;
    QTimer::singleShot(0, [&] {
        shown = f.Get<QLabel>("Label1")->text();
        f.Get<QPushButton>("Push1")->click();
    });
    dialogs.ShowModal(m);
    QCOMPARE(shown, QString("set before showing"));
    QCOMPARE(m.Form.result, tqv::Window::Result::Ok);

    // The close box ends it as a cancel.
    m.Form.result = tqv::Window::Result::None;
    QTimer::singleShot(0, [&] { f.dialog.reject(); });
    dialogs.ShowModal(m);
    QCOMPARE(m.Form.result, tqv::Window::Result::Cancel);

    // A window nobody registered is not shown and does not hang.
    Model other;
    dialogs.ShowModal(other);
}

void TestBinder::fileDialogFiltersInQtForm() {
    QCOMPARE(QtNameFilters("All Log Files(*.Log)|*.log"), QStringList{"All Log Files(*.Log) (*.log)"});
    QCOMPARE(QtNameFilters("All Log Files(*.Log,*.Txt)|*.log;*.Txt|Bin|*.bin"),
             QStringList({"All Log Files(*.Log,*.Txt) (*.log *.Txt)", "Bin (*.bin)"}));
    QCOMPARE(QtNameFilters(""), QStringList());
    QCOMPARE(QtDefaultSuffix("*.log"), QString("log"));
    QCOMPARE(QtDefaultSuffix(".bin"), QString("bin"));
    QCOMPARE(QtDefaultSuffix("BNP"), QString("BNP"));
}

void TestBinder::fileDialogShowsTheFilterLabelsAsWritten_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("patterns");
    QTest::newRow("load") << QString(msg::LoadFileFilter.en) << 5
                          << QStringList{"All Files (*.*)", "All Binary Files (*.Bin)",
                                         "All Intel Hex Files (*.Hex)", "All Motorola Hex Files(*.S19,*.Sxx)",
                                         "All Hex/Binary Files (*.Hex,*.S1*,*.Bin)"}
                          << QStringList{"*.Hex", "*.S1*", "*.Bin"};
    QTest::newRow("save binary") << QString(msg::SaveFileFilter.en) << 1
                                 << QStringList{"All Binary Files(*.BIN)"} << QStringList{"*.BIN"};
    QTest::newRow("save information") << QString(msg::InfoSaveFilter.en) << 1
                                      << QStringList{"All Log Files(*.Log)"} << QStringList{"*.log"};
    QTest::newRow("log file") << QString(msg::LogCfgFilter.en) << 1
                              << QStringList{"All Log Files(*.Log,*.Txt)"} << QStringList{"*.log", "*.Txt"};
    QTest::newRow("open project") << QString(msg::LoadProjectFilter.en) << 1
                                  << QStringList{"All Brenik Project Files (*.BNP)"} << QStringList{"*.BNP"};
    QTest::newRow("save project") << QString(msg::SaveProjectFilter.en) << 1
                                  << QStringList{"All Brenik Project Files(*.BNP)"} << QStringList{"*.BNP"};
}

// What the operator reads in the dialog's file-type box is each label as the program
// wrote it, without Qt's copy of the patterns, and the chosen filter still filters by
// the patterns.
void TestBinder::fileDialogShowsTheFilterLabelsAsWritten() {
    QFETCH(QString, filter);
    QFETCH(int, index);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, patterns);
    for (bool save : {false, true}) {
        QFileDialog dialog;
        FileDialogRequest request;
        request.filter = filter.toStdString();
        request.filterIndex = index;
        ConfigureFileDialog(dialog, request, save);
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        QCOMPARE(shown, labels);
        QCOMPARE(types->currentText(), labels.at(index - 1));
        auto* files = dialog.findChild<QFileSystemModel*>();
        QVERIFY(files);
        QCOMPARE(files->nameFilters(), patterns);
    }
}

void TestBinder::fileDialogConfirmsOnlyWhenAsked() {
    for (bool confirm : {true, false}) {
        QFileDialog dialog;
        FileDialogRequest request;
        request.filter = msg::LogCfgFilter.en;
        request.confirmOverwrite = confirm;
        ConfigureFileDialog(dialog, request, true);
        QCOMPARE(dialog.testOption(QFileDialog::DontConfirmOverwrite), !confirm);
    }
}

// The program's open and save dialogs have no title of their own: they keep Qt's, which
// is how an operator (and a script that drives the window) knows them.
void TestBinder::fileDialogKeepsQtsTitleWithoutOneOfItsOwn() {
    for (bool save : {false, true}) {
        QFileDialog plain;
        plain.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        const QString qts = plain.windowTitle();
        QVERIFY(!qts.isEmpty());
        QFileDialog dialog;
        ConfigureFileDialog(dialog, FileDialogRequest{}, save);
        QCOMPARE(dialog.windowTitle(), qts);
        FileDialogRequest titled;
        titled.title = "Save Information";
        ConfigureFileDialog(dialog, titled, save);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Save Information"));
    }
}

// A secondary window is a child of the main window and may reuse a name ("Label1"); it
// may even be created first. The binder takes the widget of its own window.
void TestBinder::bindsOnlyWidgetsOfItsOwnWindow() {
    struct One : ControlSet {
        Label Label1{this, "Label1"};
    } m;
    QWidget main;
    auto* other = new QDialog(&main);
    auto* foreign = new QLabel(other);
    foreign->setObjectName("Label1");
    auto* inner = new QWidget(&main);
    auto* own = new QLabel(inner);
    own->setObjectName("Label1");
    Binder b(m, &main);
    m.Label1.caption = "mine";
    m.Touch();
    b.Sync();
    QCOMPARE(own->text(), QString("mine"));
    QVERIFY(foreign->text().isEmpty());
}

// The logic writes fields directly: until the call into it returns and the set is
// touched, a Sync leaves every widget as it is, even one changed behind the binder's back.
void TestBinder::untouchedModelIsNotPushed() {
    Model m;
    m.Label1.caption = "shown";
    Form f;
    Binder b(m, &f.dialog);
    auto* label = f.Get<QLabel>("Label1");
    auto* edit = f.Get<QLineEdit>("Edit1");
    auto* check = f.Get<QCheckBox>("Check1");
    auto* gauge = f.Get<QProgressBar>("Gauge1");
    auto* memo = f.Get<QPlainTextEdit>("Memo1");
    auto* push = f.Get<QPushButton>("Push1");
    m.Label1.caption = "new";
    m.Edit1.text = "new";
    m.Check1.checked = true;
    m.Gauge1.progress = 30;
    m.Memo1.Append("line");
    m.Form.caption = "title";
    push->setText("behind");
    b.Sync();
    b.Sync();
    QCOMPARE(label->text(), QString("shown"));
    QCOMPARE(edit->text(), QString());
    QVERIFY(!check->isChecked());
    QCOMPARE(gauge->value(), 0);
    QCOMPARE(memo->toPlainText(), QString());
    QCOMPARE(f.dialog.windowTitle(), QString());
    QCOMPARE(push->text(), QString("behind"));

    m.Touch();
    b.Sync();
    QCOMPARE(label->text(), QString("new"));
    QCOMPARE(edit->text(), QString("new"));
    QVERIFY(check->isChecked());
    QCOMPARE(gauge->value(), 30);
    QCOMPARE(memo->toPlainText(), QString("line"));
    QCOMPARE(f.dialog.windowTitle(), QString("title"));
    QCOMPARE(push->text(), QString("behind")); // its control has not changed

    // Another set moving does not make this binder push.
    Model other;
    other.Touch();
    m.Label1.caption = "newer";
    b.Sync();
    QCOMPARE(label->text(), QString("new"));
}

// Nothing but the event itself happens here: the program's timers push what the port's
// hang-up and the deferred call changed.
void TestBinder::portEventsAndDeferredCallsReachTheWindow() {
    QtProgram p;
    auto* info = p.Main<QLabel>("InfoPanel");
    p.scheduler.After(0, [&] { p.panel().InfoPanel.caption = "deferred"; });
    QTRY_COMPARE(info->text(), QString("deferred"));

    // A programmer unplugged: the hang-up disables its gauge.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    p.port1.Open(ptsname(master));
    QVERIFY(p.port1.IsOpen());
    p.panel().GaugeBar1.enabled = true;
    p.program->SyncAll();
    auto* gauge = p.Main<QProgressBar>("GaugeBar1");
    QVERIFY(gauge->isEnabled());
    close(master);
    QTRY_VERIFY(!p.port1.IsOpen());
    QTRY_VERIFY(!gauge->isEnabled());
}

void TestBinder::handlersReachTheOtherWindows() {
    Side side;
    QtProgram p;
    SideWindow w(&p.main());
    p.program->AddWindowModel(side, &w.dialog);
    side.Push1.onClick = [&] { p.panel().InfoPanel.caption = "from the side window"; };
    p.panel().About1.onClick = [&] { side.Label1.caption = "from the main window"; };

    w.push->click();
    QCOMPARE(p.Main<QLabel>("InfoPanel")->text(), QString("from the side window"));
    p.main().findChild<QAction*>("About1")->trigger();
    QCOMPARE(w.label->text(), QString("from the main window"));
}

// What a tick runs pushes each shown window whose own model moved, and no other.
void TestBinder::ticksPushOnlyTheWindowsThatMoved() {
    Side side;
    QtProgram p;
    SideWindow w(&p.main());
    p.program->AddWindowModel(side, &w.dialog);
    Binder& binder = p.main().PanelBinder();
    QVERIFY(binder.syncChanged);
    auto* info = p.Main<QLabel>("InfoPanel");
    p.main().show();
    w.dialog.show();
    const QString before = info->text();

    p.panel().InfoPanel.caption = "main";
    side.Label1.caption = "side";
    binder.syncChanged();
    QCOMPARE(info->text(), before);
    QCOMPARE(w.label->text(), QString());

    side.Touch();
    binder.syncChanged();
    QCOMPARE(w.label->text(), QString("side"));
    QCOMPARE(info->text(), before);

    p.panel().Touch();
    binder.syncChanged();
    QCOMPARE(info->text(), QString("main"));

    // A window that is not shown is left to its showing, which brings it up to date.
    w.dialog.hide();
    side.Label1.caption = "while away";
    side.Touch();
    binder.syncChanged();
    QCOMPARE(w.label->text(), QString("side"));
    w.dialog.show();
    QCOMPARE(w.label->text(), QString("while away"));
}

// A handler that changes the main window and then opens a dialog: the dialog stands over
// the changed window, not over what it showed before the handler ran.
void TestBinder::dialogOpensOverTheCurrentState() {
    QtProgram p;
    ControlSet& configSN = p.program->St().configSN;
    auto* dialog = p.main().findChild<QDialog*>("TConfigSNForm");
    QVERIFY(dialog);
    auto* info = p.Main<QLabel>("InfoPanel");
    p.panel().About1.onClick = [&] {
        p.panel().InfoPanel.caption = "behind the dialog";
        p.dialogs.ShowModal(configSN);
    };
    QString behind;
    QTimer::singleShot(0, dialog, [&] {
        behind = info->text();
        dialog->reject();
    });
    p.main().findChild<QAction*>("About1")->trigger();
    QCOMPARE(behind, QString("behind the dialog"));
}

QTEST_MAIN(TestBinder)
#include "tst_binder.moc"
