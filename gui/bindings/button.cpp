/*
 * Runs the model's Click() when the action or button is activated, then tells the host, so the
 * handler's changes get pushed.
 */
#include "gui/bindings/button.h"

#include <QAbstractButton>
#include <QAction>

namespace tqv {

void ButtonBinding::Bind() {
    const auto press = [this] {
        Of().Click();
        OperatorActed();
    };
    if (auto* a = qobject_cast<QAction*>(Object()))
        Connect(a, &QAction::triggered, press);
    else if (auto* ab = qobject_cast<QAbstractButton*>(Object()))
        Connect(ab, &QAbstractButton::clicked, press);
}

} // namespace tqv
