/*
 * Keeps a combo box and its model in step. A choice or typing writes the model, records the result
 * as already pushed, runs onChange and then tells the host. PushOwn goes the other way in a fixed
 * order: editability, items, index, text, since each step can disturb what follows it.
 */
#include "gui/bindings/combo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

namespace tqv {

namespace {

QStringList QList(const std::vector<std::string>& items) {
    QStringList l;
    l.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& i : items)
        l << Q(i);
    return l;
}

} // namespace

void ComboBinding::Bind() {
    auto* cb = qobject_cast<QComboBox*>(Object());
    if (!cb) return;
    // activated comes only from the operator, not from setCurrentIndex, so no Pushing() test is
    // needed.
    Connect(cb, &QComboBox::activated, [this](int i) {
        Combo& combo = Of();
        combo.Select(i);
        index_ = combo.index;
        text_ = combo.text;
        if (combo.onChange) combo.onChange();
        OperatorActed();
    });
    // An editable box reports typing through its line edit, which it only has while
    // editable; that connection is made on the first push that makes it so.
}

void ComboBinding::ConnectTyping(QComboBox& box) {
    if (!box.lineEdit()) return;
    Connect(box.lineEdit(), &QLineEdit::textEdited, [this](const QString& t) {
        Combo& combo = Of();
        combo.text = S(t);
        text_ = combo.text;
        if (combo.onChange) combo.onChange();
        OperatorActed();
    });
}

void ComboBinding::PushOwn(QWidget& w) {
    const Combo& co = Of();
    auto* cb = WidgetAs<QComboBox>(w);
    if (!cb) return;
    const bool editableChanged = Changed(editable_, co.editable);
    if (editableChanged) {
        cb->setEditable(co.editable);
        // Turning editable off deletes the line edit and its connection, so each turn back on
        // connects the new one.
        if (co.editable) ConnectTyping(*cb);
    }
    const bool itemsChanged = Changed(items_, co.items);
    if (itemsChanged) {
        cb->clear();
        cb->addItems(QList(co.items));
    }
    const bool indexChanged = Changed(index_, co.index);
    const bool textChanged = Changed(text_, co.text);
    // Filling an empty box can select entry 0 by itself, so an unchanged index of -1 must still be
    // set again.
    if (itemsChanged || indexChanged || editableChanged) cb->setCurrentIndex(co.index);
    if (itemsChanged || indexChanged || textChanged || editableChanged) {
        if (co.editable)
            cb->setEditText(Q(co.text));
        else if (co.index < 0)
            cb->setPlaceholderText(Q(co.text));
    }
}

} // namespace tqv
