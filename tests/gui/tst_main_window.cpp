// The eight windows and the main window's layout, start-up, captions and close, on the
// fake seams with the offscreen platform.

#include "app/startup.h"
#include "chips/chip_catalogue.h"
#include "gui/gauge_bar.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "gui/qt_seams.h"
#include "link/reporting.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tqv;

namespace {

// Gives null when no descendant of this type has the name. A hidden widget is found like any
// other, so finding one says nothing about whether it is shown.
template <class W> W* Find(QWidget* root, const char* name) {
    return root->findChild<W*>(QString::fromLatin1(name));
}

// Separators become "-", so one list comparison covers entries, order and grouping. Hidden actions
// are listed too, which is why their visibility needs checks of its own.
QStringList EntryNames(QMenu* menu) {
    QStringList names;
    for (QAction* a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

// Records what a widget showed when it was painted for the first time.
class FirstPaint : public QObject {
public:
    // Only paints after this point are seen, so the watcher has to be made before the window is
    // shown.
    explicit FirstPaint(QToolButton* watched) { watched->installEventFilter(this); }
    QString text;
    bool painted = false;
    // A filter runs before the button handles the event, so the text read is the one about to be
    // drawn. The flag keeps later paints from replacing it, and returning false lets the button
    // paint as usual. The cast holds because the filter is installed on a QToolButton only.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !painted) {
            painted = true;
            text = static_cast<QToolButton*>(o)->text();
        }
        return false;
    }
};

// The chip selection dialog answered by catalogue caption.
class CaptionChooser : public ChipChooser {
public:
    std::string caption;
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    // Ignores its arguments and returns the index of the first catalogue row whose caption equals
    // the wanted one, or nothing when no row matches. The caption must therefore be spelled
    // exactly as in the catalogue.
    std::optional<int> ChooseChip(int, int) override {
        const auto rows = ChipCatalogue();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Caption == caption) return static_cast<int>(i);
        return std::nullopt;
    }
};

} // namespace

// Each test builds its own fakes and its own Program, so no window or model state passes from one
// to the next. A slot ending in _data supplies the rows for the test of the same name.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void createsTheEightWindowsInOrder();
    void everyModelControlHasItsWidget();
    void layoutMenusToolbarAndTimers();
    void editionCaptionsFromTheFirstPaint_data();
    void editionCaptionsFromTheFirstPaint();
    void exitAndCloseBoxShutDownOnce();
    void paneCommandsFromTheContextMenu();
    void helpAboutShowsTheAboutBox();
    void allTenToolsFitBesideTheFileField_data();
    void allTenToolsFitBesideTheFileField();
    void chipFieldShowsTheWholeNameAndLimitsOnlyTyping();
    void pageControlNeverShowsAHiddenPage();
    void waitCursorWhileBusy();
    void timersRestUntilAnOperationWakesThem();
    void gaugesDrawTheirPercentAsTheStyleWould();
};

void TestMainWindow::createsTheEightWindowsInOrder() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    // Names and titles are parallel lists in creation order. The order is part of the contract:
    // the log window's test picks its window by index 4.
    const QStringList names{"TQVProgrammer", "TAboutForm",    "TChipSeltForm", "TConfigSNForm",
                            "TLogCfgForm",   "TDataViewForm", "TRdSetForm",    "TSetAdrForm"};
    const QStringList titles{"TolvanQV-Zeza Flash Programmer",
                             "About",
                             "Chip Selection",
                             "Config S/N Constant",
                             "Config Log File.",
                             "View Data Buffer Form",
                             "Read Chip Setting Dialog",
                             "SetAdrForm"};
    const auto windows = program.Windows();
    QCOMPARE(int(windows.size()), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(windows[size_t(i)]->objectName(), names[i]);
        QCOMPARE(windows[size_t(i)]->windowTitle(), titles[i]);
        // Start has not been called, so the windows exist from construction on but none is shown
        // yet.
        QVERIFY(!windows[size_t(i)]->isVisible());
    }
    SetApplicationTitle(Edition::English);
    // The application name has two spaces before "Flash" where the window title has one, and it is
    // the same in both editions.
    QCOMPARE(QCoreApplication::applicationName(), QString("TolvanQV-Zeza  Flash Programmer"));
    SetApplicationTitle(Edition::Chinese);
    QCOMPARE(QCoreApplication::applicationName(), QString("TolvanQV-Zeza  Flash Programmer"));
}

void TestMainWindow::everyModelControlHasItsWidget() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    const auto unbound = program.MainWindow().PanelBinder().Unbound();
    QStringList names;
    for (const char* n : unbound)
        names << n;
    QCOMPARE(names, QStringList());
}

void TestMainWindow::layoutMenusToolbarAndTimers() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    // The visibility checks below need a shown window, because isVisible is false for any widget
    // whose parent is hidden.
    program.Start();
    TQVProgrammer& w = program.MainWindow();
    QCOMPARE(w.size(), QSize(888, 672));
    // Equal minimum and maximum sizes are what keep the operator from resizing the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);

    // Menus: entries, separators, shortcuts, the hidden ones.
    QCOMPARE(EntryNames(Find<QMenu>(&w, "File1")),
             QStringList({"LoadDataFile1", "SaveBufferToFile1", "-", "ConfigLogFile1", "SaveInfotoFile1", "-",
                          "ViewDataBuffer1", "-", "Exit1"}));
    QCOMPARE(EntryNames(Find<QMenu>(&w, "Command1")),
             QStringList({"DownloadToProgrammer1", "ReadTargetChipMemory1", "-", "BlankCheck1", "EraseChip1",
                          "Programming1", "Verification1", "-", "AutoProgramming1", "AddressWrite1", "-",
                          "ReadChipIDandStatus1", "DoFirmwareUpgrade1"}));
    QCOMPARE(EntryNames(Find<QMenu>(&w, "PopupMenu2")),
             QStringList({"ClearInformation1", "CopyInformation1", "SaveInformationtoFile1"}));
    // The last pair holds an empty sequence: it checks that the blank check has no shortcut at
    // all.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"LoadDataFile1", QKeySequence("Ctrl+L")},
        {"SaveBufferToFile1", QKeySequence("Ctrl+S")},
        {"Exit1", QKeySequence("Ctrl+X")},
        {"DownloadToProgrammer1", QKeySequence("Ctrl+D")},
        {"ReadTargetChipMemory1", QKeySequence("Ctrl+R")},
        {"EraseChip1", QKeySequence("F6")},
        {"Programming1", QKeySequence("F7")},
        {"Verification1", QKeySequence("F8")},
        {"AutoProgramming1", QKeySequence("F5")},
        {"BlankCheck1", QKeySequence()},
    };
    for (const auto& [name, key] : keys)
        QCOMPARE(Find<QAction>(&w, name)->shortcut(), key);
    // This entry is in the Command list above all the same, since the list does not leave out
    // hidden actions.
    QVERIFY(!Find<QAction>(&w, "ReadTargetChipMemory1")->isVisible());
    // A menu's place in the menu bar is shown or hidden through its menuAction; the QMenu itself
    // is visible only while it is popped up.
    QVERIFY(!Find<QMenu>(&w, "Project1")->menuAction()->isVisible());
    QVERIFY(Find<QMenu>(&w, "Help1")->menuAction()->isVisible());
    QCOMPARE(Find<QAction>(&w, "Exit1")->text(), QString("E&xit"));

    // Toolbar: ten flat buttons with pictures and hints, Blank and Erase hidden.
    QCOMPARE(Find<QWidget>(&w, "Panel1")->height(), 49);
    const auto tools = Find<QWidget>(&w, "Panel1")->findChildren<QToolButton*>();
    QCOMPARE(tools.size(), 10);
    for (QToolButton* b : tools) {
        QVERIFY(b->autoRaise());
        QVERIFY(!b->icon().isNull());
        QVERIFY(!b->toolTip().isEmpty());
        // The tools are told apart by object name, so the check does not depend on their order in
        // the bar.
        const bool hidden = b->objectName() == "SpdBtnBlkChk" || b->objectName() == "SpdBtnErase";
        QCOMPARE(b->isVisible(), !hidden);
    }
    QCOMPARE(Find<QToolButton>(&w, "SpdBtnDownLoad")->toolTip(), QString("下载目标程序到编程器的FLASH中"));
    auto* file = Find<QLineEdit>(&w, "ProductEditX");
    QCOMPARE(file->height(), 22);
    QVERIFY(file->isReadOnly());

    // Pages, the pane, the gauges and the status bar.
    auto* main = Find<QTabWidget>(&w, "PageControlMain");
    QCOMPARE(main->currentWidget()->objectName(), QString("TabSheetChip"));
    QVERIFY(!main->isTabVisible(1));
    // Compares pointers: the widget found by name must be the very one the window hands out.
    QVERIFY(Find<QTableView>(&w, "HexViewer") == w.HexViewer());
    auto* inner = Find<QTabWidget>(&w, "PageControl1");
    QVERIFY(inner->isTabVisible(0) && !inner->isTabVisible(1) && inner->isTabVisible(2));
    auto volts = Find<QGroupBox>(&w, "RadioGpVolt")->findChildren<QRadioButton*>();
    QCOMPARE(volts.size(), 3);
    QVERIFY(volts[0]->isChecked() && volts[0]->text() == "3.3V");
    QVERIFY(!Find<QGroupBox>(&w, "RadioGroupSpd")->isVisible());
    QVERIFY(!Find<QGroupBox>(&w, "GroupBoxCtrl")->isVisible());
    auto* spin = Find<QSpinBox>(&w, "SpinEditOut");
    QCOMPARE(spin->minimum(), 300);
    QCOMPARE(spin->maximum(), 2000);
    QCOMPARE(spin->singleStep(), 10);
    QCOMPARE(spin->value(), 500);
    QCOMPARE(Find<QSpinBox>(&w, "SpinEditNumb")->maximum(), 1000000);
    QVERIFY(Find<QPlainTextEdit>(&w, "InfoMemo")->isReadOnly());
    QCOMPARE(Find<QPlainTextEdit>(&w, "InfoMemo")->font().pixelSize(), 12);
    QCOMPARE(Find<QLabel>(&w, "InfoPanel")->text(), QString("Device = ??????"));
    QVERIFY(Find<QLabel>(&w, "InfoPanel")->font().bold());
    QCOMPARE(Find<QProgressBar>(&w, "GaugeBar1")->value(), 0);
    const auto panels = Find<QStatusBar>(&w, "StatusBar1")->findChildren<QLabel*>();
    QCOMPARE(panels.size(), 4);
    QCOMPARE(panels[0]->width(), 200);
    QCOMPARE(panels[1]->width(), 200);
    QCOMPARE(panels[2]->width(), 200);
    // The first three panels have fixed widths, 600 pixels together; the last one is only held to
    // a minimum.
    QVERIFY(panels[3]->width() >= 50);
    QCOMPARE(panels[0]->text(), QString("ACC CheckSum : "));

    auto* t1 = Find<QTimer>(&w, "Timer1");
    auto* t2 = Find<QTimer>(&w, "Timer2");
    QVERIFY(t1 && t2);
    QCOMPARE(t1->interval(), 10);
    QCOMPARE(t1->timerType(), Qt::PreciseTimer);
    QCOMPARE(t2->interval(), 170);
    // Both timers run straight after the start. The test runs no event loop of its own in between,
    // so they have not been given time to come to rest, as they do when nothing is going on.
    QVERIFY(t1->isActive() && t2->isActive());
}

void TestMainWindow::editionCaptionsFromTheFirstPaint_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("exit");
    QTest::addColumn<QString>("chipTab");
    QTest::addColumn<QString>("okTotal");
    QTest::addColumn<QString>("box");
    // The editions differ in more than language: the English total has no number while the Chinese
    // one ends in 0, and the spaces around the Chinese tab caption are part of the text.
    QTest::newRow("English") << true << "Exit"
                             << "Chip Set"
                             << "Total OK:"
                             << "File \"TLxQVZeza.TFR\" not found, please confirm!";
    QTest::newRow("Chinese") << false << "退出"
                             << " 芯片配置  "
                             << "烧写OK总数: 0"
                             << "文件\"TLxQVZeza.TFR\"没有找到，请确认！";
}

void TestMainWindow::editionCaptionsFromTheFirstPaint() {
    QFETCH(bool, english);
    QFETCH(QString, exit);
    QFETCH(QString, chipTab);
    QFETCH(QString, okTotal);
    QFETCH(QString, box);
    const Edition edition = english ? Edition::English : Edition::Chinese;
    test::Rig rig(edition);
    Program program(edition, rig.seams);
    TQVProgrammer& w = program.MainWindow();
    // Placed between construction and Start on purpose: the window is first shown by Start, and a
    // watcher installed after it could miss the first paint.
    FirstPaint first(Find<QToolButton>(&w, "SpdBtnExit"));
    program.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // An exposed window does not prove that this button has been painted, so the event loop runs
    // on until it has.
    QTRY_VERIFY(first.painted);
    // Checks the recorded text rather than the current one; a caption put right only after the
    // first paint would fail here.
    QCOMPARE(first.text, exit);
    QCOMPARE(w.windowTitle(), QString("TolvanQV-Zeza Flash Programmer"));
    QCOMPARE(Find<QTabWidget>(&w, "PageControlMain")->tabText(0), chipTab);
    const auto shownPanels = Find<QStatusBar>(&w, "StatusBar1")->findChildren<QLabel*>();
    QCOMPARE(shownPanels.size(), 4);
    QCOMPARE(shownPanels[2]->text(), okTotal);
    // The count is checked before the first box is read, and it also shows that the missing
    // firmware file is reported once, not twice.
    QCOMPARE(int(rig.ui.boxes.size()), 1);
    QCOMPARE(QString::fromStdString(rig.ui.boxes[0].text), box);
    const QString pane = Find<QPlainTextEdit>(&w, "InfoMemo")->toPlainText();
    // Three parts mean two line breaks and none at the end; a trailing break would give a fourth,
    // empty part.
    QCOMPARE(pane.split('\n').size(), 3);
    QVERIFY(pane.endsWith("3.3V Interface is selected!"));
}

void TestMainWindow::exitAndCloseBoxShutDownOnce() {
    // Exit from the toolbar.
    {
        test::Rig rig;
        Program program(Edition::English, rig.seams);
        program.Start();
        TQVProgrammer& w = program.MainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The fake ports are opened by hand so that the shutdown has something to close and its
        // closes can be counted.
        rig.port1.Open("/dev/ttyUSB0");
        rig.port2.Open("/dev/ttyUSB1");
        Find<QToolButton>(&w, "SpdBtnExit")->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.Shutdowns(), 1);
        QCOMPARE(rig.port1.closes, 1);
        QCOMPARE(rig.port2.closes, 1);
        // A close after Exit must not run the shutdown again, so the count stays at 1.
        w.close();
        QCOMPARE(w.Shutdowns(), 1);
    }
    // The close box and Alt+F4 arrive as a close of the window.
    {
        test::Rig rig;
        Program program(Edition::Chinese, rig.seams);
        program.Start();
        TQVProgrammer& w = program.MainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        rig.port1.Open("/dev/ttyUSB0");
        // close returns true only when the window accepts the event, so this also shows that
        // nothing held the window open.
        QVERIFY(w.close());
        QCOMPARE(w.Shutdowns(), 1);
        QCOMPARE(rig.port1.closes, 1);
        QVERIFY(!rig.port1.IsOpen());
    }
}

void TestMainWindow::paneCommandsFromTheContextMenu() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    program.Start();
    TQVProgrammer& w = program.MainWindow();
    auto* memo = Find<QPlainTextEdit>(&w, "InfoMemo");
    Find<QAction>(&w, "CopyInformation1")->trigger();
    QCOMPARE(QString::fromStdString(rig.ui.clipboard), memo->toPlainText());
    // Lengths are compared, not texts: selectedText separates lines with a Unicode paragraph
    // separator where toPlainText has a newline. Each is one character, so the sizes agree when
    // all is selected.
    QCOMPARE(memo->textCursor().selectedText().size(), memo->toPlainText().size());
    Find<QAction>(&w, "ClearInformation1")->trigger();
    QCOMPARE(memo->toPlainText(), QString());
    program.St().log.WriteInfo("later");
    // The line goes into the model; this pushes it to the widget. The time in front is the fake
    // clock's, and the cleared pane gets no empty line before its first entry.
    program.SyncAll();
    QCOMPARE(memo->toPlainText(), QString("> 14:03:27 later"));
}

void TestMainWindow::helpAboutShowsTheAboutBox() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    program.Start();
    TQVProgrammer& w = program.MainWindow();
    auto* about = Find<QDialog>(&w, "TAboutForm");
    bool shown = false;
    // Has to be queued before the trigger below, which does not return until the box closes. The
    // lambda notes the state while the box is open and then accepts it, which ends that wait.
    QTimer::singleShot(50, about, [&] {
        shown = about->isVisible() && about->isModal();
        about->accept();
    });
    Find<QAction>(&w, "About1")->trigger();
    QVERIFY(shown);
    QVERIFY(!about->isVisible());
}

void TestMainWindow::allTenToolsFitBesideTheFileField_data() {
    QTest::addColumn<bool>("english");
    QTest::newRow("English") << true;
    QTest::newRow("Chinese") << false;
}

// With Blank and Erase shown (a flash chip chosen) every caption is whole and the file
// field still has room, within the fixed 888 pixels.
void TestMainWindow::allTenToolsFitBesideTheFileField() {
    QFETCH(bool, english);
    const Edition edition = english ? Edition::English : Edition::Chinese;
    test::Rig rig(edition);
    Program program(edition, rig.seams);
    program.Start();
    TQVProgrammer& w = program.MainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Sets the model's flags directly instead of choosing a chip. SyncAll carries them to the
    // buttons, and the event loop must then run once so the layout settles before any geometry is
    // read.
    program.St().panel.SpdBtnBlkChk.visible = true;
    program.St().panel.SpdBtnErase.visible = true;
    program.SyncAll();
    QApplication::processEvents();
    auto* panel = Find<QWidget>(&w, "Panel1");
    const auto tools = panel->findChildren<QToolButton*>();
    int right = 0;
    for (QToolButton* b : tools) {
        QVERIFY(b->isVisible());
        // Measures the caption in the button's own font and asks for 4 pixels more: a caption 30
        // pixels wide needs a button of at least 34.
        const int needed = b->fontMetrics().horizontalAdvance(b->text());
        // Prints the button and both widths first, because the failed check alone would not say
        // which caption is cut.
        if (b->width() < needed + 4) qWarning() << b->objectName() << b->text() << b->width() << needed;
        QVERIFY(b->width() >= needed + 4);
        right = std::max(right, b->geometry().right());
    }
    auto* file = Find<QLineEdit>(&w, "ProductEditX");
    // QRect::right is the last pixel inside, left + width - 1. A button at 100 with width 40 gives
    // 139, so a field that begins at 140 passes without overlap.
    QVERIFY(file->geometry().left() > right);
    QVERIFY(file->width() >= 120);
    QVERIFY(file->geometry().right() < panel->width());
}

void TestMainWindow::chipFieldShowsTheWholeNameAndLimitsOnlyTyping() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    program.Start();
    TQVProgrammer& w = program.MainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CaptionChooser chooser;
    program.St().chipChooser = &chooser;
    auto* chipName = Find<QLineEdit>(&w, "MCUNameEdit");
    // The names have 20, 6 and 18 characters, so the limit must go to 20, back to 16 and up to 18.
    // QLineEdit cuts text set by code to its limit as well, so the limit has to grow before a long
    // name is set.
    for (const char* name : {"1024M Bits(1024Mbit)", "24xx02", "128M Bits(128Mbit)"}) {
        chooser.caption = name;
        program.St().panel.DevButton.Click();
        program.SyncAll();
        QCOMPARE(chipName->text(), QString::fromLatin1(name));
        QCOMPARE(QString::fromStdString(program.St().chip.ChipName), QString::fromLatin1(name));
        QCOMPARE(chipName->maxLength(), std::max(16, int(std::strlen(name))));
    }
    // Typing is held to the limit: the S/N field takes ten characters.
    auto* sn = Find<QLineEdit>(&w, "SNEdit");
    QCOMPARE(sn->maxLength(), 10);
    sn->setEnabled(true); // the field opens with the S/N box; only its limit matters here
    sn->setReadOnly(false);
    sn->clear();
    sn->setFocus();
    // Twelve keys are sent and the last two are dropped. A disabled or read-only field would take
    // none, hence the two settings above.
    QTest::keyClicks(sn, "123456789012");
    QCOMPARE(sn->text(), QString("1234567890"));
}

void TestMainWindow::pageControlNeverShowsAHiddenPage() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    program.Start();
    TQVProgrammer& w = program.MainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CaptionChooser chooser;
    program.St().chipChooser = &chooser;
    auto* pages = Find<QTabWidget>(&w, "PageControl1");
    auto* settings = Find<QWidget>(&w, "TabChipSet");
    // The order makes the settings page go and come back twice, so both directions of the change
    // are covered, with two different chips that hide it.
    const struct {
        const char* chip;
        bool settingsShown;
    } steps[] = {
        {"W25x40xx", true}, {"25xx080", false}, {"W25x40xx", true}, {"93xx46", false}, {"24xx02", true}};
    for (const auto& step : steps) {
        chooser.caption = step.chip;
        program.St().panel.DevButton.Click();
        program.SyncAll();
        QApplication::processEvents();
        // The current index must belong to a visible tab, and the check after it asks that its
        // page is really on screen. The chip name is the failure message, as it tells which step
        // went wrong.
        QVERIFY2(pages->isTabVisible(pages->currentIndex()), step.chip);
        QVERIFY2(pages->currentWidget()->isVisible(), step.chip);
        // The page is looked up by its widget, which works while its tab is hidden.
        QCOMPARE(pages->isTabVisible(pages->indexOf(settings)), step.settingsShown);
        if (!step.settingsShown) QVERIFY2(!settings->isVisible(), step.chip);
    }
}

void TestMainWindow::waitCursorWhileBusy() {
    QtUiEffects ui(QStringLiteral("test"), nullptr, nullptr);
    // The override cursor belongs to the whole application, so one left over from an earlier test
    // would show here.
    QVERIFY(!QApplication::overrideCursor());
    {
        BusyCursor outer(ui);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            BusyCursor inner(ui);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // The end of the inner scope must not bring the normal cursor back; only the end of the
        // outer one does.
        QVERIFY2(QApplication::overrideCursor(), "still busy in the outer scope");
    }
    QVERIFY(!QApplication::overrideCursor());
}

// At rest the two timers stop; a command wakes them in the step that starts it, even one
// clicked on the model with no window event around it, and they stop again only after the
// tick that has shown the operation's end.
void TestMainWindow::timersRestUntilAnOperationWakesThem() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    program.Start();
    TQVProgrammer& w = program.MainWindow();
    Station& st = program.St();
    auto* t1 = Find<QTimer>(&w, "Timer1");
    auto* t2 = Find<QTimer>(&w, "Timer2");
    CaptionChooser chooser;
    st.chipChooser = &chooser;
    chooser.caption = "W25x32xx";
    st.panel.DevButton.Click();
    QVERIFY(st.load.ChipSelected);
    QTRY_VERIFY_WITH_TIMEOUT(!t1->isActive() && !t2->isActive(), 2000);
    // Fifty milliseconds are five of Timer1's 10 ms intervals, enough to show that the timers stay
    // stopped and were not caught between two runs.
    QTest::qWait(50);
    QVERIFY(!t1->isActive() && !t2->isActive());

    // Opens the port and marks the channel connected by hand, which replaces the search for
    // programmers.
    rig.port1.Open("fake0");
    st.channel1.Connected = true;
    st.panel.ReadChipIDandStatus1.Click();
    QVERIFY(st.channel1.Busy);
    // No event loop has run since the click, so the click itself must have started the timers.
    QVERIFY(t1->isActive() && t2->isActive());
    // The tick gauge of the read moves under the ticks, and the window follows it.
    auto* gauge = Find<QProgressBar>(&w, "GaugeBar1");
    const int start = st.panel.GaugeBar1.progress;
    // More than three steps beyond the start takes several ticks, and the value is read from the
    // widget, so model and window are both shown to move.
    QTRY_VERIFY_WITH_TIMEOUT(gauge->value() > start + 3, 2000);
    QVERIFY(t1->isActive() && t2->isActive());

    // The end as a serial event brings it: the model changed and touched, no push yet.
    FinishOperation(st.linkCtx, st.channel1, false, {});
    st.panel.Touch();
    // The model has the end of the operation but the pane does not yet, so whatever shows it later
    // must come from a timer tick.
    QVERIFY(!Find<QPlainTextEdit>(&w, "InfoMemo")->toPlainText().contains("C1: Operation Success!"));
    QTRY_VERIFY_WITH_TIMEOUT(!t1->isActive() && !t2->isActive(), 2000);
    // If the timers stopped before the last push, the gauge would rest short of full and the
    // message would be missing from the pane.
    QCOMPARE(gauge->value(), gauge->maximum());
    QVERIFY(Find<QPlainTextEdit>(&w, "InfoMemo")->toPlainText().contains("C1: Operation Success!"));
}

// The gauges draw their percent themselves; the picture is the one the style draws for a
// plain progress bar, pixel for pixel, in each colour and from the empty bar to the full.
void TestMainWindow::gaugesDrawTheirPercentAsTheStyleWould() {
    test::Rig rig;
    Program program(Edition::English, rig.seams);
    Panel& panel = program.St().panel;
    auto* shown = program.MainWindow().findChild<GaugeBar*>("GaugeBar1");
    QVERIFY(shown);
    for (GaugeColor color : {GaugeColor::Blue, GaugeColor::Red, GaugeColor::Green}) {
        panel.GaugeBar1.maximum = 4096;
        panel.GaugeBar1.color = color;
        panel.Touch();
        program.SyncAll();
        // The style sheet is taken from the program's own gauge after each colour change, so the
        // comparison uses the colours the operator sees.
        const QString sheet = shown->styleSheet();
        QVERIFY(!sheet.isEmpty());
        // Several values lie just under a whole percent: 1515 of 4096 is 36.99 % and must read 36
        // %, and 4095 must read 99 %. A gauge that rounded up would differ from the plain bar.
        for (int value : {0, 1, 40, 1515, 2048, 4095, 4096}) {
            GaugeBar gauge;
            QProgressBar plain;
            // The cast gives both pointers one type, which the braced list needs. Both bars get
            // the same sheet, range, value and size, so any differing pixel comes from the
            // drawing.
            for (QProgressBar* bar : {static_cast<QProgressBar*>(&gauge), &plain}) {
                bar->setStyleSheet(sheet);
                bar->setRange(0, 4096);
                bar->setValue(value);
                bar->resize(440, 20);
            }
            // Makes sure two different ways of drawing are compared: the gauge has the style's
            // text switched off, the plain bar has it on.
            QVERIFY(!gauge.isTextVisible() && plain.isTextVisible());
            // grab renders a widget that was never shown, so neither bar needs a window.
            QVERIFY2(gauge.grab().toImage() == plain.grab().toImage(),
                     qPrintable(QString("%1 of 4096, %2").arg(value).arg(sheet)));
        }
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
