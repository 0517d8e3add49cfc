#include "gui/bindings/edit.h"

#include <QLineEdit>

#include <algorithm>

namespace tqv {

void EditBinding::Bind() {
    auto* e = qobject_cast<QLineEdit*>(Object());
    if (!e) return;
    Connect(e, &QLineEdit::textEdited, [this](const QString& t) {
        Edit& edit = Of();
        edit.text = S(t);
        text_ = edit.text;
        if (edit.onChange) edit.onChange();
        OperatorActed();
    });
}

void EditBinding::PushOwn(QWidget& w) {
    Edit& e = Of();
    auto* le = WidgetAs<QLineEdit>(w);
    if (!le) return;
    const bool lengthChanged = Changed(maxLength_, e.maxLength);
    const bool textChanged = Changed(text_, e.text);
    const QString text = textChanged || lengthChanged ? Q(e.text) : QString();
    // The limit holds typing back, as in the original platform; a QLineEdit would also
    // cut a longer text the program sets (a chip name, say), so it is widened to hold
    // that text.
    if (lengthChanged || textChanged) {
        const int limit = e.maxLength > 0 ? std::max<int>(e.maxLength, static_cast<int>(text.size())) : 32767;
        if (le->maxLength() != limit) le->setMaxLength(limit);
    }
    if (Changed(readOnly_, e.readOnly)) le->setReadOnly(e.readOnly);
    if (Changed(placeholder_, e.placeholder)) le->setPlaceholderText(Q(e.placeholder));
    if (textChanged) le->setText(text);
    if (e.focusRequested) {
        e.focusRequested = false;
        le->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace tqv
