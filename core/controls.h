#pragma once
// The model side of the windows. Each control is a plain struct named like the widget
// it stands for; the GUI finds the widget by objectName and mirrors the two both ways
// (gui/binder). The core reads and writes these fields and never touches a widget, so
// every behaviour of the windows can be tested without one.
//
// The setters carry the platform's event rules explicitly:
//  - setting a check box's or radio group's value from code runs its click handler
//    when the value changes (SetChecked, SetIndex);
//  - setting a drop-down list's entry from code does not run its change handler;
//  - setting an edit's text from code runs its change handler when the text changes.
// Plain field writes change the value without any handler, for the rare places where
// that is what the program does.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tqv {

class ControlSet;

enum class ControlKind { // Window stays the last: the GUI's tests walk the kinds up to it
    Button,
    Label,
    Group,
    Edit,
    Check,
    Radio,
    Combo,
    Spin,
    Tab,
    Pages,
    Gauge,
    Memo,
    StatusBar,
    Window
};

struct Control {
    Control(ControlSet* owner, const char* name, ControlKind kind);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    const char* const name;
    const ControlKind kind;
    bool visible = true;
    bool enabled = true;
    std::string caption;
    std::string hint;
};

// Buttons, tool buttons and menu entries: something the operator presses.
struct Button : Control {
    Button(ControlSet* o, const char* n) : Control(o, n, ControlKind::Button) {}
    std::function<void()> onClick;
    void Click() {
        if (onClick) onClick();
    }
};

struct Label : Control {
    Label(ControlSet* o, const char* n) : Control(o, n, ControlKind::Label) {}
};

// A group box or panel: only its caption and visibility matter to the logic.
struct Group : Control {
    Group(ControlSet* o, const char* n) : Control(o, n, ControlKind::Group) {}
};

struct Edit : Control {
    Edit(ControlSet* o, const char* n) : Control(o, n, ControlKind::Edit) {}
    std::string text;
    std::string placeholder;
    int maxLength = 0; // 0: no limit
    bool readOnly = false;
    bool focusRequested = false; // the GUI moves the keyboard focus here and clears it
    std::function<void()> onChange;
    void SetText(std::string value) {
        if (value == text) return;
        text = std::move(value);
        if (onChange) onChange();
    }
};

struct Check : Control {
    Check(ControlSet* o, const char* n) : Control(o, n, ControlKind::Check) {}
    bool checked = false;
    std::function<void()> onClick;
    void SetChecked(bool value) {
        if (value == checked) return;
        checked = value;
        if (onClick) onClick();
    }
};

struct Radio : Control {
    Radio(ControlSet* o, const char* n) : Control(o, n, ControlKind::Radio) {}
    std::vector<std::string> items;
    int index = -1;
    int columns = 1;
    std::function<void()> onClick;
    void SetIndex(int value) {
        if (value == index) return;
        index = value;
        if (onClick) onClick();
    }
};

struct Combo : Control {
    Combo(ControlSet* o, const char* n) : Control(o, n, ControlKind::Combo) {}
    std::vector<std::string> items;
    int index = -1;
    std::string text; // what the box shows; the entry's text when one is selected
    bool editable = false;
    std::function<void()> onChange;
    void Select(int value) { // from code: no change handler
        index = value;
        text = (value >= 0 && static_cast<size_t>(value) < items.size()) ? items[static_cast<size_t>(value)]
                                                                         : text;
    }
};

struct Spin : Control {
    Spin(ControlSet* o, const char* n) : Control(o, n, ControlKind::Spin) {}
    int value = 0;
    int min = 0;
    int max = 100;
    int step = 1;
    std::function<void()> onChange;
    void SetValue(int v) {
        if (v == value) return;
        value = v;
        if (onChange) onChange();
    }
};

// A page of a page control; visible is whether its tab is shown.
struct Tab : Control {
    Tab(ControlSet* o, const char* n) : Control(o, n, ControlKind::Tab) {}
};

// A page control; active is the index of the page on top.
struct Pages : Control {
    Pages(ControlSet* o, const char* n) : Control(o, n, ControlKind::Pages) {}
    int active = 0;
};

enum class GaugeColor { Blue, Red, Green };

struct Gauge : Control {
    Gauge(ControlSet* o, const char* n) : Control(o, n, ControlKind::Gauge) {}
    int maximum = 100;
    int progress = 0;
    GaugeColor color = GaugeColor::Blue;
};

// A text pane that only ever grows at the end or is cleared at once.
struct Memo : Control {
    Memo(ControlSet* o, const char* n) : Control(o, n, ControlKind::Memo) {}
    std::vector<std::string> lines;
    uint64_t clears = 0; // counts Clear() so a mirror knows to start again

    // A bounded memo (maxLines of 2 or more) never holds more than maxLines lines, so a
    // source that never stops cannot fill memory. Once full, the oldest lines go, an
    // eighth of the bound at a time so that an append stays cheap, and the first line
    // says how many have gone: droppedText with "%s" standing for the count.
    size_t maxLines = 0; // 0: no bound
    std::string droppedText = "%s";
    uint64_t dropped = 0; // lines dropped since the last Clear(); a mirror starts again when it moves

    void Append(std::string line) {
        if (maxLines > 1 && lines.size() >= maxLines) DropOldest();
        lines.push_back(std::move(line));
    }
    void Clear() {
        lines.clear();
        dropped = 0;
        ++clears;
    }

private:
    void DropOldest();
};

struct StatusBar : Control {
    StatusBar(ControlSet* o, const char* n) : Control(o, n, ControlKind::StatusBar) {}
    struct PanelText {
        std::string text;
        int width = 50;
    };
    std::vector<PanelText> panels;
};

// The window itself: its caption, and a close request from the logic (a dialog's OK).
struct Window : Control {
    Window(ControlSet* o, const char* n) : Control(o, n, ControlKind::Window) {}
    enum class Result { None, Ok, Cancel };
    bool closeRequested = false;
    Result result = Result::None;
    void Close(Result r) {
        closeRequested = true;
        result = r;
    }
};

// A set of controls that live in one window. Members register themselves in
// declaration order, so a derived struct lists its controls as plain members.
class ControlSet {
public:
    ControlSet() = default;
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;
    virtual ~ControlSet() = default;

    const std::vector<Control*>& Controls() const { return controls_; }
    Control* Find(std::string_view name) const;

    // Moves whenever the controls may have changed, so a mirror that remembers the
    // revision it showed can skip a set that has not moved. The fields are written
    // directly everywhere; whoever calls into the logic (an operator action, a port
    // event, a deferred call, a timer tick that changed something) touches the set
    // when the call returns.
    uint64_t Revision() const { return revision_; }
    void Touch() { ++revision_; }

private:
    friend struct Control;
    std::vector<Control*> controls_;
    uint64_t revision_ = 0;
};

} // namespace tqv
