// The one place that maps a control kind to its binding class. A new kind adds its
// class's header and its line to the switch; the compiler names a kind left out.

#include "gui/bindings/binding.h"
#include "gui/bindings/button.h"
#include "gui/bindings/check.h"
#include "gui/bindings/combo.h"
#include "gui/bindings/edit.h"
#include "gui/bindings/gauge.h"
#include "gui/bindings/memo.h"
#include "gui/bindings/pages.h"
#include "gui/bindings/radio.h"
#include "gui/bindings/spin.h"
#include "gui/bindings/status_bar.h"
#include "gui/bindings/tab.h"
#include "gui/bindings/window.h"

namespace tqv {

namespace {

// Checked rather than assumed: a kind mapped to the class of another kind gives no
// binding, instead of one that reads the wrong struct.
template <class B> std::unique_ptr<ControlBinding> Make(Control& c, QObject* object, BindingHost& host) {
    auto* model = dynamic_cast<typename B::ModelType*>(&c);
    if (!model) return nullptr;
    return std::make_unique<B>(*model, object, host);
}

} // namespace

std::unique_ptr<ControlBinding> MakeBinding(Control& c, QObject* object, BindingHost& host) {
    // One line per kind, as a table.
    // clang-format off
    switch (c.kind) {
    case ControlKind::Button: return Make<ButtonBinding>(c, object, host);
    case ControlKind::Label: return Make<BindingOf<Label>>(c, object, host); // the shared state only
    case ControlKind::Group: return Make<BindingOf<Group>>(c, object, host); // the shared state only
    case ControlKind::Edit: return Make<EditBinding>(c, object, host);
    case ControlKind::Check: return Make<CheckBinding>(c, object, host);
    case ControlKind::Radio: return Make<RadioBinding>(c, object, host);
    case ControlKind::Combo: return Make<ComboBinding>(c, object, host);
    case ControlKind::Spin: return Make<SpinBinding>(c, object, host);
    case ControlKind::Tab: return Make<TabBinding>(c, object, host);
    case ControlKind::Pages: return Make<PagesBinding>(c, object, host);
    case ControlKind::Gauge: return Make<GaugeBinding>(c, object, host);
    case ControlKind::Memo: return Make<MemoBinding>(c, object, host);
    case ControlKind::StatusBar: return Make<StatusBarBinding>(c, object, host);
    case ControlKind::Window: return Make<WindowBinding>(c, object, host);
    }
    // clang-format on
    return nullptr;
}

} // namespace tqv
