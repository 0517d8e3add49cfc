#include "gui/bindings/radio.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>

namespace tqv {

void RadioBinding::Bind() {
    auto* g = qobject_cast<QGroupBox*>(Object());
    if (!g) return;
    radios_ = new QButtonGroup(g);
    // Buttons a layout already holds are the group's until the model's items replace
    // them.
    int id = 0;
    for (auto* rb : g->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly))
        radios_->addButton(rb, id++);
    Connect(radios_, &QButtonGroup::idClicked, [this](int clicked) {
        index_ = clicked;
        Of().SetIndex(clicked);
        OperatorActed();
    });
}

void RadioBinding::PushOwn(QWidget& w) {
    const Radio& r = Of();
    if (!radios_) return;
    const bool itemsChanged = Changed(items_, r.items);
    const bool rebuilt = Changed(columns_, r.columns) || itemsChanged;
    const bool indexChanged = Changed(index_, r.index);
    if (!rebuilt && !indexChanged) return;
    const QSignalBlocker blockGroup(radios_);
    if (rebuilt) Rebuild(w);
    if (indexChanged || rebuilt) {
        // No button checked is a valid state of the model; an exclusive group cannot show
        // it, so exclusivity is lifted for the moment of the change.
        radios_->setExclusive(false);
        for (QAbstractButton* rb : radios_->buttons())
            rb->setChecked(radios_->id(rb) == r.index);
        radios_->setExclusive(true);
    }
}

void RadioBinding::Rebuild(QWidget& box) {
    const Radio& r = Of();
    for (QAbstractButton* old : radios_->buttons()) {
        radios_->removeButton(old);
        delete old;
    }
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) {
        delete box.layout();
        grid = new QGridLayout(&box);
    }
    const int columns = r.columns > 0 ? r.columns : 1;
    const int count = static_cast<int>(r.items.size());
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        auto* rb = new QRadioButton(Q(r.items[static_cast<size_t>(i)]), &box);
        rb->setObjectName(QString::fromLatin1(r.name) + QStringLiteral("_%1").arg(i));
        radios_->addButton(rb, i);
        grid->addWidget(rb, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    }
}

} // namespace tqv
