#pragma once
// The mirror between a window's model (a tqv::ControlSet, core/controls.h) and its Qt
// widgets. The logic only ever changes the model; the binder makes the widgets show it
// (Sync) and turns the operator's actions on the widgets into the model's own events.
//
// Each model control is found by objectName under the window (widgets first, then
// QActions and other objects). The widget kinds each control kind may be bound to:
//
//   Button     QAbstractButton (push/tool button): clicked -> Click()
//              QAction (menu entry): triggered -> Click()
//              caption -> text, hint -> toolTip
//   Label      QLabel: caption -> text
//   Group      QGroupBox: caption -> title; QMenu: caption -> title, visible/enabled on its
//              menu action; any other QWidget (a plain panel): visible/enabled only
//   Edit       QLineEdit: text, placeholder, maxLength, readOnly; textEdited -> text,
//              then onChange; focusRequested -> setFocus (the flag is cleared)
//   Check      QCheckBox or QRadioButton: caption, checked; clicked -> checked, then
//              onClick. Radio buttons that are siblings are exclusive on the screen; the
//              model writes the same rule in their onClick (checking one clears the other)
//   Radio      QGroupBox named like the control: caption -> title; the binder keeps one
//              QRadioButton per item in a grid of `columns` columns, filled column by
//              column; a click -> SetIndex (onClick when the index changes)
//   Combo      QComboBox: items, index, text (editable: the edit text; otherwise the
//              placeholder shown while no entry is selected); activated -> index and
//              text, then onChange; typing in an editable box -> text, then onChange
//   Spin       QSpinBox: value, min, max, step; a change by the operator -> value
//   Tab        the page QWidget of a QTabWidget: caption -> tab text,
//              visible -> QTabWidget::setTabVisible, enabled -> setTabEnabled
//   Pages      QTabWidget: active -> current index; the operator's choice -> active
//   Gauge      QProgressBar: maximum, progress, colour of the bar, enabled
//   Memo       QPlainTextEdit: new lines are appended as they come, the whole text is
//              rebuilt when the model was cleared, and the newest line is kept in view
//   StatusBar  QStatusBar: one QLabel per panel (made by the binder when the bar has
//              fewer), text and width; the last panel takes the rest of the bar
//   Window     the window itself: caption -> window title; closeRequested -> the dialog
//              ends (QDialog::done, Accepted for Result::Ok) or the window closes, and
//              the flag is cleared
//
// Pushing blocks the widget's signals and touches a widget only where the model differs
// from what was pushed last, so it never fights the operator's typing. A Sync does
// nothing at all while the set's revision (ControlSet::Revision) is the one it pushed
// last: the logic writes the fields directly, and whoever calls into it touches the set
// afterwards. The binder does so after every operator action on its widgets and then
// pushes again (handlers change other controls), through afterAction when one is set,
// so an application with several windows can refresh all of them: a handler of one
// window may change another window's model. A timer tick runs syncChanged, which pushes
// only what moved and costs next to nothing when nothing did.

#include "core/controls.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tqv {

class Binder : public QObject {
    Q_OBJECT
public:
    // Binds every control of set that has a same-named object under window. The set
    // and the window must outlive the binder.
    Binder(ControlSet& set, QWidget* window, QObject* parent = nullptr);
    ~Binder() override;

    // Model -> widgets, for everything that changed since the last push; nothing when
    // the set has not been touched since then.
    void Sync();

    // Runs after each operator action, the set already touched; when empty the binder
    // syncs itself.
    std::function<void()> afterAction;
    // What a timer tick of the window runs: the application's sync of every window whose
    // model moved; when empty the binder syncs itself.
    std::function<void()> syncChanged;

    ControlSet& Set() { return set_; }
    QWidget* Window() const { return window_; }

    // The names of the model's controls that have no widget: a layout fault to report
    // in tests.
    std::vector<const char*> Unbound() const;

private:
    struct Binding;
    void BindControl(Control& c);
    void Push(Binding& b);
    void AfterAction();

    ControlSet& set_;
    QPointer<QWidget> window_;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::vector<const char*> unbound_;
    bool pushing_ = false;
    std::optional<uint64_t> pushedRevision_; // empty until the first push
};

} // namespace tqv
