#pragma once
// The main window TQVProgrammer: a fixed 888 x 672 layout whose widgets carry the
// names of the panel model (core/panel.h); the binder mirrors the two.

#include "gui/binder.h"

#include <QMainWindow>

#include <chrono>
#include <functional>
#include <memory>

class QTableView;
class QTimer;

namespace tqv {

struct Panel;

class TQVProgrammer : public QMainWindow {
    Q_OBJECT
public:
    explicit TQVProgrammer(Panel& panel, QWidget* parent = nullptr);
    ~TQVProgrammer() override;

    Binder& PanelBinder() { return *binder_; }

    // The hex grid on the "Data View" page. Its model comes from the data side
    // (AttachHexViewer), which also sets the column widths and header texts.
    QTableView* HexViewer() const { return hexViewer_; }
    QTimer* Timer1() const { return timer1_; }
    QTimer* Timer2() const { return timer2_; }

    // Runs on every close request (Exit, the close box, Alt+F4) until one succeeds;
    // false keeps the window open.
    std::function<bool()> onClose;
    // How often the close went through: at most once.
    int Shutdowns() const { return shutdowns_; }

    // A key the main window itself received (never one typed into a field): 0 for
    // Space, 1 for Enter, 2 for any other key.
    std::function<void(int key)> onKeyPress;
    // The two supervision tick handlers; each returns whether it changed the panel.
    std::function<bool()> onTimer1;
    std::function<bool()> onTimer2;
    // Whether anything still needs the ticks; without it they never stop. Once nothing
    // does, the next Timer1 tick pushes what moved to the widgets and stops both timers.
    std::function<bool()> ticksNeeded;
    // Whether Timer1 has anything to do. While only Timer2 has (a stream being fed),
    // Timer1 rests after its tick has pushed what moved, and Timer2's ticks push the rest;
    // Timer2 wakes it when its tick gives it work (a stream draining, a verification).
    std::function<bool()> timer1Needed;
    // Starts the timers that rest, at once: work may have begun (a command, a serial
    // event, a deferred call). Running timers keep their phase, so the stream's pace is
    // the same whether or not they rested before.
    void WakeTimers();
    // After a serial event or a deferred call: as WakeTimers, unless a running Timer2
    // pushes the change on its own next tick and no supervision needs Timer1.
    void WakeForPush();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    QWidget* BuildToolbar();
    QWidget* BuildChipPage();
    QWidget* BuildChipBox();
    QWidget* BuildConnectionBox();
    QWidget* BuildRightColumn();
    QWidget* BuildProCtrlPage();
    QWidget* BuildChipSetPage();
    QWidget* BuildSumPage();

    Panel& panel_;
    std::unique_ptr<Binder> binder_;
    QTableView* hexViewer_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    // The windows follow the model on the ticks, at most this often: the 10 ms ticks of
    // an operation would otherwise push every shown control a hundred times a second,
    // faster than an eye or a screen takes it in.
    static constexpr std::chrono::milliseconds RefreshInterval{40};
    std::chrono::steady_clock::time_point refreshed_;
    int shutdowns_ = 0;
};

} // namespace tqv
