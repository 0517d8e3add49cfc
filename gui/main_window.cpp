/*
 * Builds the fixed-size main window in code and drives its refresh. The constructor lays out
 * menus, toolbar, pages and bars, giving the controls object names and leaving their captions
 * empty, then creates the binder that mirrors them to the panel. Two timers call the installed
 * tick handlers, touch the panel when a handler reports a change, and push what moved to the
 * widgets. They stop once nothing needs them, and WakeTimers or WakeForPush starts them again.
 * Close requests and keys no field wanted go out through callbacks, which may be set after
 * construction because each is tested before its call.
 */
#include "gui/main_window.h"

#include "core/panel.h"
#include "gui/gauge_bar.h"
#include "gui/tool_icons.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tqv {

namespace {

// The object name is the key for later lookups, so it must match the panel's name exactly. A
// widget made without a parent has no owner until a layout, tab widget or window takes it, so each
// one must be added somewhere.
template <class W, class... Args> W* Named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// QMenu::addAction does not take ownership of an existing action, so the menu is made its parent
// here. An omitted shortcut gives an empty key sequence, which means none.
QAction* Entry(QMenu* menu, const char* name, const QKeySequence& shortcut = {}) {
    auto* a = new QAction(menu);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    menu->addAction(a);
    return a;
}

// QMenuBar::addMenu leaves ownership with the caller; passing the bar as parent ties the menu's
// lifetime to it.
QMenu* Menu(QMenuBar* bar, const char* name) {
    auto* m = Named<QMenu>(name, bar);
    bar->addMenu(m);
    return m;
}

// A width of 0 leaves the width to the layout; a positive one fixes it in pixels.
QLineEdit* LineEdit(const char* name, int width = 0) {
    auto* e = Named<QLineEdit>(name);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

} // namespace

// The order matters: the menus and pages must exist before the binder receives the window and
// before the lookups by name at the end. Ticks need a running event loop, so the owner can still
// install its handlers after this returns.
TQVProgrammer::TQVProgrammer(Panel& panel, QWidget* parent) : QMainWindow(parent), panel_(panel) {
    setObjectName(QStringLiteral("TQVProgrammer"));
    // System menu and minimise only: the layout is made for this one size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(888, 672);

    BuildMenus();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(BuildToolbar());
    auto* pages = Named<QTabWidget>("PageControlMain");
    pages->addTab(BuildChipPage(), QString());
    auto* flash = Named<QWidget>("TabSheetFlash");
    auto* flashLayout = new QVBoxLayout(flash);
    flashLayout->setContentsMargins(2, 2, 2, 2);
    hexViewer_ = Named<QTableView>("HexViewer");
    hexViewer_->verticalHeader()->hide();
    flashLayout->addWidget(hexViewer_);
    pages->addTab(flash, QString());
    // The stretch of 1 gives the pages all the height that the toolbar leaves.
    column->addWidget(pages, 1);
    setCentralWidget(central);

    auto* status = Named<QStatusBar>("StatusBar1");
    status->setSizeGripEnabled(false);
    setStatusBar(status);

    timer1_ = Named<QTimer>("Timer1", this);
    // Qt's default coarse timers may stray by 5 percent. Timer2 keeps that type, which allows it
    // about 8 ms on its 170 ms interval.
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setInterval(10);
    timer2_ = Named<QTimer>("Timer2", this);
    timer2_->setInterval(170);

    binder_ = std::make_unique<Binder>(panel_, this);
    // While either timer runs, its ticks push the window (the last one before they rest
    // always does), so a gauge's held step waits for one of them.
    binder_->ticksComing = [this] { return timer1_->isActive() || timer2_->isActive(); };
    // The supervision ticks. A tick handler returns whether it changed anything, and only
    // then is the panel touched: at rest a tick costs a comparison of revisions.
    // The last tick before the timers sleep always pushes: nothing would push later.
    auto refresh = [this](bool last) {
        const auto now = std::chrono::steady_clock::now();
        // After a push at 0 ms, punctual Timer1 ticks at 10, 20 and 30 ms return here and the one
        // at 40 ms pushes. Both timers share refreshed_, so a Timer2 tick just after a Timer1 push
        // is skipped too.
        if (!last && now - refreshed_ < RefreshInterval) return;
        refreshed_ = now;
        // With no syncChanged installed, only this window's binder is synced; an installed one
        // decides for itself which windows to push.
        binder_->syncChanged ? binder_->syncChanged() : binder_->Sync();
    };
    connect(timer1_, &QTimer::timeout, this, [this, refresh] {
        // The handler runs before the questions below, so work it has just finished or begun
        // already counts in the decision to rest.
        if (onTimer1 && onTimer1()) panel_.Touch();
        // At rest a tick would only cost: the timers sleep until work wakes them.
        const bool rest = ticksNeeded && !ticksNeeded();
        // An unset ticksNeeded or timer1Needed counts as "still needed" here, so a window without
        // them keeps ticking.
        const bool timer1Rests = !rest && timer1Needed && !timer1Needed();
        refresh(rest || timer1Rests);
        if (rest) {
            timer1_->stop();
            timer2_->stop();
        } else if (timer1Rests) {
            timer1_->stop();
        }
    });
    connect(timer2_, &QTimer::timeout, this, [this, refresh] {
        // Same order as in Timer1's tick: handler first, then the decision to rest, then the push,
        // and only then the stop.
        if (onTimer2 && onTimer2()) panel_.Touch();
        const bool rest = ticksNeeded && !ticksNeeded();
        // With Timer1 at rest this is the only tick that pushes, and the next one is 170 ms away,
        // so it does not wait for the refresh interval.
        refresh(rest || !timer1_->isActive());
        if (rest) {
            timer1_->stop();
            timer2_->stop();
        } else if (timer1Needed && timer1Needed() && !timer1_->isActive()) {
            timer1_->start();
        }
    });
    WakeTimers();

    // "Copy Information" leaves the whole text selected, as the operator sees it copied.
    if (auto* copy = findChild<QAction*>(QStringLiteral("CopyInformation1")))
        if (auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("InfoMemo")))
            connect(copy, &QAction::triggered, memo, &QPlainTextEdit::selectAll);
}

// The binder is a member and so is destroyed before the QMainWindow base deletes the child
// widgets; it never outlives the controls it was given.
TQVProgrammer::~TQVProgrammer() = default;

// Returns without starting anything only when Timer2 runs and Timer1 has no work. Unlike in the
// tick handlers, an unset timer1Needed counts as "no work" here.
void TQVProgrammer::WakeForPush() {
    // A stream keeps Timer2 ticking, and its next tick pushes what the event changed;
    // waking Timer1 for that alone would cost a wake of its own for every report the
    // programmers send while they take the image in.
    if (timer2_->isActive() && !(timer1Needed && timer1Needed())) return;
    WakeTimers();
}

void TQVProgrammer::WakeTimers() {
    // Timer1 always: its next tick pushes what the waking event changed, even when no
    // work follows. Timer2 with it, so that it has its phase when a stream begins.
    if (!timer1_->isActive()) timer1_->start();
    // The test is needed because QTimer::start on a running timer begins its interval again:
    // events arriving every 100 ms would keep pushing the 170 ms tick back and it would never
    // come.
    if (!timer2_->isActive()) timer2_->start();
}

// Once a close has succeeded, further close events are accepted without asking onClose again, so
// its shutdown work is not repeated. A refused close leaves the count at 0, and the next request
// asks anew.
void TQVProgrammer::closeEvent(QCloseEvent* event) {
    if (shutdowns_ > 0) {
        event->accept();
        return;
    }
    // With no onClose installed the close goes ahead.
    if (onClose && !onClose()) {
        event->ignore();
        return;
    }
    ++shutdowns_;
    event->accept();
}

// Keys arrive here only after the focused widget has ignored them, so the focus tells whether a
// field had the key first. No focus at all counts as the window's own.
void TQVProgrammer::keyPressEvent(QKeyEvent* event) {
    // A field that lets a key through (a line edit passes Enter on) still had the key:
    // only the window itself, or the toolbar that took the focus from it, starts Auto.
    QWidget* focus = focusWidget();
    QWidget* toolbar = findChild<QWidget*>(QStringLiteral("Panel1"));
    if (focus && focus != this && focus != toolbar) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // With the focus on the toolbar frame, which ignores keys, the next key climbs to this handler
    // again and passes the test above.
    if (toolbar) toolbar->setFocus(Qt::OtherFocusReason);
    // Any key not matched below stays 2, even a bare Shift. Qt names the main Enter key Key_Return
    // and the keypad one Key_Enter, so both give 1.
    int key = 2;
    if (event->key() == Qt::Key_Space) key = 0;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) key = 1;
    if (onKeyPress) onKeyPress(key);
    event->accept();
}

// The entries get names and shortcuts but no text and no slot here. The constructor looks up
// CopyInformation1 by name, so this must run before that lookup.
void TQVProgrammer::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = Menu(bar, "File1");
    Entry(file, "LoadDataFile1", QKeySequence(Qt::CTRL | Qt::Key_L));
    Entry(file, "SaveBufferToFile1", QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    Entry(file, "ConfigLogFile1");
    Entry(file, "SaveInfotoFile1");
    file->addSeparator();
    Entry(file, "ViewDataBuffer1");
    file->addSeparator();
    Entry(file, "Exit1", QKeySequence(Qt::CTRL | Qt::Key_X));

    QMenu* command = Menu(bar, "Command1");
    Entry(command, "DownloadToProgrammer1", QKeySequence(Qt::CTRL | Qt::Key_D));
    Entry(command, "ReadTargetChipMemory1", QKeySequence(Qt::CTRL | Qt::Key_R));
    command->addSeparator();
    Entry(command, "BlankCheck1");
    Entry(command, "EraseChip1", QKeySequence(Qt::Key_F6));
    Entry(command, "Programming1", QKeySequence(Qt::Key_F7));
    Entry(command, "Verification1", QKeySequence(Qt::Key_F8));
    command->addSeparator();
    Entry(command, "AutoProgramming1", QKeySequence(Qt::Key_F5));
    Entry(command, "AddressWrite1");
    command->addSeparator();
    Entry(command, "ReadChipIDandStatus1");
    Entry(command, "DoFirmwareUpgrade1");

    QMenu* project = Menu(bar, "Project1");
    Entry(project, "LoadFromBrenikProject");
    Entry(project, "SaveToBrenikProject");

    QMenu* help = Menu(bar, "Help1");
    Entry(help, "About1");

    // The information pane's context menu.
    auto* popup = Named<QMenu>("PopupMenu2", this);
    // This menu hangs on the window and not on the menu bar; the information pane finds it by name
    // when a context menu is requested.
    Entry(popup, "ClearInformation1");
    Entry(popup, "CopyInformation1");
    Entry(popup, "SaveInformationtoFile1");
}

// Ten buttons of at least 44 pixels take 440 or more of the window's 888; the file field at the
// end gets what is left.
QWidget* TQVProgrammer::BuildToolbar() {
    auto* panel = Named<QFrame>("Panel1");
    panel->setFocusPolicy(Qt::ClickFocus); // takes the focus for the keyboard start of Auto
    panel->setFixedHeight(49);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 1, 6, 1);
    row->setSpacing(1);
    struct Tool {
        const char* name;
        ToolPicture picture;
    };
    for (const Tool& t :
         {Tool{"SpdBtnExit", ToolPicture::Exit}, Tool{"SpdBtnOpen", ToolPicture::Open},
          Tool{"SpdBtnSave", ToolPicture::Save}, Tool{"SpdBtnDownLoad", ToolPicture::Download},
          Tool{"SpeedButtonRD", ToolPicture::Read}, Tool{"SpdBtnAutoP", ToolPicture::Auto},
          Tool{"SpdBtnBlkChk", ToolPicture::Blank}, Tool{"SpdBtnErase", ToolPicture::Erase},
          Tool{"SpdBtnProg", ToolPicture::Prog}, Tool{"SpdBtnVerify", ToolPicture::Verify}}) {
        auto* b = Named<QToolButton>(t.name);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(DrawToolIcon(t.picture));
        b->setIconSize(QSize(24, 24));
        // The 49 pixel panel loses one pixel of frame and one of margin at top and bottom, which
        // leaves exactly 45.
        b->setFixedHeight(45);
        // As wide as its caption needs (captions change with the edition), never
        // squeezed: the file field gives way instead.
        b->setMinimumWidth(44);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // A button that cannot hold the focus cannot be pressed with Space, so that key stays free
        // for the window's key handler.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    row->addSpacing(6);
    auto* file = LineEdit("ProductEditX");
    file->setMinimumWidth(120);
    file->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    file->setFixedHeight(22);
    row->addWidget(file, 1);
    return panel;
}

// The left column is fixed at 430 pixels and the right one stretches over the rest, so changes on
// the left do not move the information pane.
QWidget* TQVProgrammer::BuildChipPage() {
    auto* page = Named<QWidget>("TabSheetChip");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    left->addWidget(BuildChipBox(), 1);
    left->addWidget(BuildConnectionBox());
    auto* leftHolder = new QWidget;
    leftHolder->setFixedWidth(430);
    // Widgets added to a layout that has no widget yet get their parent only now, when the layout
    // is installed.
    leftHolder->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    row->addWidget(leftHolder);
    row->addWidget(BuildRightColumn(), 1);
    return page;
}

QWidget* TQVProgrammer::BuildChipBox() {
    auto* box = Named<QGroupBox>("GroupBox2");
    auto* v = new QVBoxLayout(box);
    v->setSpacing(4);

    auto* type = new QHBoxLayout;
    type->addWidget(Named<QLabel>("Label5"));
    auto* chipName = LineEdit("MCUNameEdit");
    QFont bold = chipName->font();
    bold.setBold(true);
    chipName->setFont(bold);
    type->addWidget(chipName, 1);
    auto* dev = Named<QPushButton>("DevButton");
    dev->setIcon(DrawToolIcon(ToolPicture::Chip));
    dev->setFixedSize(32, 26);
    type->addWidget(dev);
    v->addLayout(type);

    auto* size = new QHBoxLayout;
    size->addWidget(Named<QLabel>("Label8"));
    size->addWidget(Named<QLabel>("lbFlashSize"), 1);
    v->addLayout(size);

    auto* options = new QHBoxLayout;
    // Both group boxes are created empty, without choices or a layout of their own; the equal
    // stretch splits the row evenly between them.
    options->addWidget(Named<QGroupBox>("RadioGpVolt"), 1);
    options->addWidget(Named<QGroupBox>("RadioGroupSpd"), 1);
    v->addLayout(options);

    auto* ctrl = Named<QGroupBox>("GroupBoxCtrl");
    auto* ctrlRow = new QHBoxLayout(ctrl);
    for (const char* n : {"EnBlankChk", "EnEraseChk", "EnProgChk", "EnVerifyChk"})
        ctrlRow->addWidget(Named<QCheckBox>(n));
    v->addWidget(ctrl);

    auto* checks = new QHBoxLayout;
    checks->addWidget(Named<QCheckBox>("ChkBoxNotBLK"));
    checks->addWidget(Named<QCheckBox>("ChkBoxCPES"));
    v->addLayout(checks);

    auto* inner = Named<QTabWidget>("PageControl1");
    inner->addTab(BuildProCtrlPage(), QString());
    inner->addTab(BuildChipSetPage(), QString());
    inner->addTab(BuildSumPage(), QString());
    // The inner tabs take the height that the rows above leave over.
    v->addWidget(inner, 1);
    return box;
}

// A grid of four columns; the last two numbers of a call are row and column spans. CheckBoxSN with
// 0, 0, 1, 2 covers columns 0 and 1 of row 0, and BitBtnFixSN starts at column 2.
QWidget* TQVProgrammer::BuildProCtrlPage() {
    auto* page = Named<QWidget>("TabProCtrl");
    auto* g = new QGridLayout(page);
    g->setVerticalSpacing(3);
    g->addWidget(Named<QCheckBox>("CheckBoxSN"), 0, 0, 1, 2);
    g->addWidget(Named<QPushButton>("BitBtnFixSN"), 0, 2, 1, 2);
    g->addWidget(Named<QLabel>("LabelSNC"), 1, 0);
    g->addWidget(LineEdit("SNEdit", 100), 1, 1);
    g->addWidget(Named<QCheckBox>("ChkBoxPCSN"), 1, 2, 1, 2);
    g->addWidget(Named<QLabel>("LabelSnGain"), 2, 0);
    g->addWidget(LineEdit("GainEdit", 100), 2, 1);
    g->addWidget(Named<QCheckBox>("SNOrderChk"), 2, 2, 1, 2);
    g->addWidget(Named<QLabel>("LabelSNAddr"), 3, 0);
    g->addWidget(LineEdit("AddrEdit", 100), 3, 1);
    g->addWidget(Named<QCheckBox>("ChkBoxStrSN"), 3, 2, 1, 2);
    g->addWidget(Named<QCheckBox>("ChkBoxNumb"), 4, 0);
    g->addWidget(Named<QSpinBox>("SpinEditNumb"), 4, 1);
    g->addWidget(Named<QLabel>("Label1"), 4, 2);
    g->addWidget(Named<QSpinBox>("SpinEditPTM"), 4, 3);
    g->addWidget(Named<QCheckBox>("CheckBoxAut"), 5, 0, 1, 2);
    g->addWidget(Named<QLabel>("LabelTimIn"), 6, 0);
    g->addWidget(Named<QSpinBox>("SpinEditIn"), 6, 1);
    g->addWidget(Named<QLabel>("LabelTimOut"), 6, 2);
    g->addWidget(Named<QSpinBox>("SpinEditOut"), 6, 3);
    // Row 7 holds nothing, so it soaks up the spare height and keeps the rows above packed at the
    // top. A control added there needs this stretch moved down.
    g->setRowStretch(7, 1);
    return page;
}

QWidget* TQVProgrammer::BuildChipSetPage() {
    auto* page = Named<QWidget>("TabChipSet");
    auto* g = new QGridLayout(page);
    g->addWidget(Named<QLabel>("LabelWP"), 0, 0, 1, 3);
    g->addWidget(Named<QComboBox>("ComBoxWP8"), 1, 0, 1, 3);
    g->addWidget(Named<QComboBox>("ComBoxWPF"), 2, 0, 1, 3);
    // Which of the three boxes show depends on the chip: those shown close up to the left.
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(24);
    for (const char* n : {"ChkBoxSRWD", "CheckBoxQE", "CheckBoxWRP"})
        boxes->addWidget(Named<QCheckBox>(n));
    // The trailing stretch takes the width of hidden boxes, so the visible ones are not spread
    // across the row.
    boxes->addStretch(1);
    g->addLayout(boxes, 3, 0, 1, 3);
    g->addWidget(Named<QLabel>("LabelDevAdr"), 4, 0);
    g->addWidget(LineEdit("EditDevAdrX", 80), 4, 1);
    g->addWidget(Named<QLabel>("LabelRD"), 5, 0);
    g->addWidget(LineEdit("EditRD", 80), 5, 1);
    g->addWidget(Named<QPushButton>("Button1"), 5, 2);
    g->setRowStretch(6, 1);
    return page;
}

QWidget* TQVProgrammer::BuildSumPage() {
    auto* page = Named<QWidget>("TabSheetDP");
    auto* v = new QVBoxLayout(page);
    v->addWidget(Named<QGroupBox>("RadioGrpSumDP"));
    v->addStretch(1);
    return page;
}

QWidget* TQVProgrammer::BuildConnectionBox() {
    auto* box = Named<QGroupBox>("GroupBox4");
    auto* row = new QHBoxLayout(box);
    row->addWidget(Named<QLabel>("Label9"));
    row->addWidget(Named<QComboBox>("ComboBoxCOM"), 1);
    row->addWidget(Named<QPushButton>("BitBtnFresh"));
    row->addWidget(Named<QPushButton>("BitBtnFindCOM"));
    return box;
}

QWidget* TQVProgrammer::BuildRightColumn() {
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);

    auto* device = Named<QLabel>("InfoPanel");
    QFont bold = device->font();
    bold.setBold(true);
    device->setFont(bold);
    device->setStyleSheet(QStringLiteral("color:#FF0000;"));
    device->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    device->setFixedHeight(24);
    v->addWidget(device);

    auto* memo = Named<QPlainTextEdit>("InfoMemo");
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont memoFont;
    // Qt tries the families in order, so a system without the first falls through to the next. The
    // pixel size keeps the text height independent of the screen's DPI setting.
    memoFont.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                          QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Monospace")});
    memoFont.setPixelSize(12);
    memo->setFont(memoFont);
    QPalette pal = memo->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    // Base is the background of a text pane; taking the button colour makes the read-only pane
    // look like the window's surface and not like an input field.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    memo->setPalette(pal);
    // This policy replaces the pane's built-in menu with a signal, which the handler below answers
    // with the window's own popup.
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& at) {
        if (auto* popup = findChild<QMenu*>(QStringLiteral("PopupMenu2"))) popup->exec(memo->mapToGlobal(at));
    });
    v->addWidget(memo, 1);

    for (const char* n : {"GaugeBar1", "GaugeBar2"}) {
        auto* g = Named<GaugeBar>(n);
        g->setFixedHeight(20);
        // Its style fills every pixel: a step of the bar repaints the bar alone, not the
        // pane and the tab page behind it.
        g->setAttribute(Qt::WA_OpaquePaintEvent);
        v->addWidget(g);
    }
    return holder;
}

} // namespace tqv
