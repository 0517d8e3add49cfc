#include "gui/binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace tqv {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

QStringList QList(const std::vector<std::string>& items) {
    QStringList l;
    l.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& i : items)
        l << Q(i);
    return l;
}

// Updates `last` and says whether the widget needs the value.
template <class T> bool Changed(std::optional<T>& last, const T& now) {
    if (last && *last == now) return false;
    last = now;
    return true;
}

const char* GaugeStyle(GaugeColor c) {
    switch (c) {
    case GaugeColor::Blue:
        return "QProgressBar{border:1px solid #808080;background:white;text-align:center;}"
               "QProgressBar::chunk{background:#0000FF;}";
    case GaugeColor::Red:
        return "QProgressBar{border:1px solid #808080;background:white;text-align:center;}"
               "QProgressBar::chunk{background:#FF0000;}";
    case GaugeColor::Green:
        return "QProgressBar{border:1px solid #808080;background:white;text-align:center;}"
               "QProgressBar::chunk{background:#008000;}";
    }
    return "";
}

QTabWidget* TabWidgetOf(QWidget* page) {
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
        if (auto* t = qobject_cast<QTabWidget*>(p)) return t;
    return nullptr;
}

} // namespace

struct Binder::Binding {
    Control* c = nullptr;
    QPointer<QObject> obj;

    // What was pushed last; empty until the first push.
    std::optional<bool> visible, enabled, checked, readOnly, editable;
    std::optional<std::string> caption, hint, text, placeholder;
    std::optional<std::vector<std::string>> items;
    std::optional<int> index, maxLength, value, min, max, step, columns, progress, maximum;
    std::optional<GaugeColor> color;
    std::optional<std::vector<std::pair<std::string, int>>> panels;
    size_t memoLines = 0;
    std::optional<uint64_t> memoClears, memoDropped;

    // Radio groups and status bars: the widgets the binder made.
    QButtonGroup* radios = nullptr;
    std::vector<QPointer<QLabel>> panelLabels;
};

Binder::Binder(ControlSet& set, QWidget* window, QObject* parent)
    : QObject(parent), set_(set), window_(window) {
    for (Control* c : set_.Controls())
        BindControl(*c);
    Sync();
}

Binder::~Binder() = default;

std::vector<const char*> Binder::Unbound() const {
    return unbound_;
}

void Binder::AfterAction() {
    set_.Touch();
    if (afterAction)
        afterAction();
    else
        Sync();
}

// Secondary windows are children of the main window and reuse some names (Label1), so
// only a widget of this very window counts (a menu, a window of its own, does).
static QWidget* OwnWidget(QWidget* window, const QString& name) {
    for (QWidget* w : window->findChildren<QWidget*>(name)) {
        QWidget* p = w->parentWidget();
        while (p && p != window && !p->isWindow())
            p = p->parentWidget();
        if (p == window) return w;
    }
    return nullptr;
}

void Binder::BindControl(Control& c) {
    QObject* obj = nullptr;
    const QString name = QString::fromLatin1(c.name);
    if (window_->objectName() == name)
        obj = window_;
    else if (QWidget* w = OwnWidget(window_, name))
        obj = w;
    else if (auto* a = window_->findChild<QAction*>(name))
        obj = a;
    if (!obj) {
        unbound_.push_back(c.name);
        return;
    }
    auto b = std::make_unique<Binding>();
    b->c = &c;
    b->obj = obj;
    Binding* raw = b.get();
    bindings_.push_back(std::move(b));

    switch (c.kind) {
    case ControlKind::Button: {
        auto& btn = static_cast<Button&>(c);
        if (auto* a = qobject_cast<QAction*>(obj))
            connect(a, &QAction::triggered, this, [this, &btn] {
                btn.Click();
                AfterAction();
            });
        else if (auto* ab = qobject_cast<QAbstractButton*>(obj))
            connect(ab, &QAbstractButton::clicked, this, [this, &btn] {
                btn.Click();
                AfterAction();
            });
        break;
    }
    case ControlKind::Check:
        if (auto* cb = qobject_cast<QAbstractButton*>(obj)) {
            auto& chk = static_cast<Check&>(c);
            connect(cb, &QAbstractButton::clicked, this, [this, &chk, raw](bool on) {
                chk.checked = on;
                raw->checked = on;
                if (chk.onClick) chk.onClick();
                AfterAction();
            });
        }
        break;
    case ControlKind::Radio:
        if (auto* g = qobject_cast<QGroupBox*>(obj)) {
            auto& radio = static_cast<Radio&>(c);
            raw->radios = new QButtonGroup(g);
            // Buttons a layout already holds are the group's until the model's items
            // replace them.
            int id = 0;
            for (auto* rb : g->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly))
                raw->radios->addButton(rb, id++);
            connect(raw->radios, &QButtonGroup::idClicked, this, [this, &radio, raw](int id) {
                raw->index = id;
                radio.SetIndex(id);
                AfterAction();
            });
        }
        break;
    case ControlKind::Edit:
        if (auto* e = qobject_cast<QLineEdit*>(obj)) {
            auto& edit = static_cast<Edit&>(c);
            connect(e, &QLineEdit::textEdited, this, [this, &edit, raw](const QString& t) {
                edit.text = S(t);
                raw->text = edit.text;
                if (edit.onChange) edit.onChange();
                AfterAction();
            });
        }
        break;
    case ControlKind::Combo:
        if (auto* cb = qobject_cast<QComboBox*>(obj)) {
            auto& combo = static_cast<Combo&>(c);
            connect(cb, &QComboBox::activated, this, [this, &combo, raw](int i) {
                combo.Select(i);
                raw->index = combo.index;
                raw->text = combo.text;
                if (combo.onChange) combo.onChange();
                AfterAction();
            });
            // An editable box reports typing through its line edit, which it only has
            // while editable; the connection is made on the first push that makes it so.
        }
        break;
    case ControlKind::Spin:
        if (auto* sp = qobject_cast<QSpinBox*>(obj)) {
            auto& spin = static_cast<Spin&>(c);
            connect(sp, &QSpinBox::valueChanged, this, [this, &spin, raw](int v) {
                if (pushing_) return;
                spin.value = v;
                raw->value = v;
                if (spin.onChange) spin.onChange();
                AfterAction();
            });
        }
        break;
    case ControlKind::Pages:
        if (auto* t = qobject_cast<QTabWidget*>(obj)) {
            auto& pages = static_cast<Pages&>(c);
            connect(t, &QTabWidget::currentChanged, this, [this, &pages, raw](int i) {
                if (pushing_) return;
                pages.active = i;
                raw->index = i;
                AfterAction();
            });
        }
        break;
    case ControlKind::Label:
    case ControlKind::Group:
    case ControlKind::Tab:
    case ControlKind::Gauge:
    case ControlKind::Memo:
    case ControlKind::StatusBar:
    case ControlKind::Window:
        break;
    }
}

void Binder::Sync() {
    if (!window_ || pushing_) return;
    // Taken before pushing: a dialog's listeners, told that it ended, may touch the set
    // again, and that change is pushed on the next Sync.
    const uint64_t revision = set_.Revision();
    if (pushedRevision_ == revision) return;
    pushing_ = true;
    // Page controls last: hiding the page on top moves the current page, and the
    // model's choice must win over that.
    for (auto& b : bindings_)
        if (b->obj && b->c->kind != ControlKind::Pages) Push(*b);
    for (auto& b : bindings_)
        if (b->obj && b->c->kind == ControlKind::Pages) Push(*b);
    pushedRevision_ = revision;
    pushing_ = false;
}

void Binder::Push(Binding& b) {
    Control& c = *b.c;
    QObject* obj = b.obj;
    if (c.kind == ControlKind::Window) {
        // Not under a signal blocker: ending a dialog must still tell its listeners.
        auto& win = static_cast<tqv::Window&>(c);
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w) return;
        if (Changed(b.caption, c.caption)) w->setWindowTitle(Q(c.caption));
        if (Changed(b.enabled, c.enabled)) w->setEnabled(c.enabled);
        if (win.closeRequested) {
            win.closeRequested = false;
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(win.result == tqv::Window::Result::Ok ? QDialog::Accepted : QDialog::Rejected);
            else
                w->close();
        }
        return;
    }
    const QSignalBlocker block(obj);

    // What every kind shares: visibility, enabled state, caption and hint.
    if (auto* a = qobject_cast<QAction*>(obj)) {
        if (Changed(b.visible, c.visible)) a->setVisible(c.visible);
        if (Changed(b.enabled, c.enabled)) a->setEnabled(c.enabled);
        if (Changed(b.caption, c.caption)) a->setText(Q(c.caption));
        if (Changed(b.hint, c.hint)) a->setToolTip(Q(c.hint));
        return;
    }
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return;

    if (c.kind == ControlKind::Tab) {
        QTabWidget* tabs = TabWidgetOf(w);
        if (!tabs) return;
        const int i = tabs->indexOf(w);
        if (i < 0) return;
        const QSignalBlocker blockTabs(tabs);
        if (Changed(b.visible, c.visible)) tabs->setTabVisible(i, c.visible);
        if (Changed(b.enabled, c.enabled)) tabs->setTabEnabled(i, c.enabled);
        if (Changed(b.caption, c.caption)) tabs->setTabText(i, Q(c.caption));
        if (Changed(b.hint, c.hint)) tabs->setTabToolTip(i, Q(c.hint));
        return;
    }
    if (auto* m = qobject_cast<QMenu*>(w)) {
        if (Changed(b.visible, c.visible)) m->menuAction()->setVisible(c.visible);
        if (Changed(b.enabled, c.enabled)) m->menuAction()->setEnabled(c.enabled);
        if (Changed(b.caption, c.caption)) m->setTitle(Q(c.caption));
        return;
    }
    if (Changed(b.visible, c.visible)) w->setVisible(c.visible);
    if (Changed(b.enabled, c.enabled)) w->setEnabled(c.enabled);
    if (Changed(b.hint, c.hint)) w->setToolTip(Q(c.hint));
    if (Changed(b.caption, c.caption)) {
        if (auto* ab = qobject_cast<QAbstractButton*>(w))
            ab->setText(Q(c.caption));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(Q(c.caption));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(Q(c.caption));
    }

    switch (c.kind) {
    case ControlKind::Button:
    case ControlKind::Label:
    case ControlKind::Group:
    case ControlKind::Tab:
        break;
    case ControlKind::Edit: {
        auto& e = static_cast<Edit&>(c);
        auto* le = qobject_cast<QLineEdit*>(w);
        if (!le) break;
        const bool lengthChanged = Changed(b.maxLength, e.maxLength);
        const bool textChanged = Changed(b.text, e.text);
        const QString text = Q(e.text);
        // The limit holds typing back, as in the original platform; a QLineEdit would
        // also cut a longer text the program sets (a chip name, say), so it is widened
        // to hold that text.
        if (lengthChanged || textChanged) {
            const int limit =
                e.maxLength > 0 ? std::max<int>(e.maxLength, static_cast<int>(text.size())) : 32767;
            if (le->maxLength() != limit) le->setMaxLength(limit);
        }
        if (Changed(b.readOnly, e.readOnly)) le->setReadOnly(e.readOnly);
        if (Changed(b.placeholder, e.placeholder)) le->setPlaceholderText(Q(e.placeholder));
        if (textChanged) le->setText(text);
        if (e.focusRequested) {
            e.focusRequested = false;
            le->setFocus(Qt::OtherFocusReason);
        }
        break;
    }
    case ControlKind::Check: {
        auto& ch = static_cast<Check&>(c);
        auto* ab = qobject_cast<QAbstractButton*>(w);
        if (!ab || !Changed(b.checked, ch.checked)) break;
        // An auto-exclusive radio button refuses to be unchecked while it is its
        // siblings' checked one; the model's own rule decides, so it is lifted for the
        // moment of the change.
        if (!ch.checked && ab->autoExclusive()) {
            ab->setAutoExclusive(false);
            ab->setChecked(false);
            ab->setAutoExclusive(true);
        } else {
            ab->setChecked(ch.checked);
        }
        break;
    }
    case ControlKind::Radio: {
        auto& r = static_cast<Radio&>(c);
        if (!b.radios) break;
        const QSignalBlocker blockGroup(b.radios);
        const bool itemsChanged = Changed(b.items, r.items);
        const bool rebuilt = Changed(b.columns, r.columns) || itemsChanged;
        if (rebuilt) {
            for (QAbstractButton* old : b.radios->buttons()) {
                b.radios->removeButton(old);
                delete old;
            }
            auto* grid = qobject_cast<QGridLayout*>(w->layout());
            if (!grid) {
                delete w->layout();
                grid = new QGridLayout(w);
            }
            const int columns = r.columns > 0 ? r.columns : 1;
            const int count = static_cast<int>(r.items.size());
            const int rows = (count + columns - 1) / columns;
            for (int i = 0; i < count; ++i) {
                auto* rb = new QRadioButton(Q(r.items[static_cast<size_t>(i)]), w);
                rb->setObjectName(QString::fromLatin1(r.name) + QStringLiteral("_%1").arg(i));
                b.radios->addButton(rb, i);
                grid->addWidget(rb, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
            }
        }
        if (Changed(b.index, r.index) || rebuilt) {
            // No button checked is a valid state of the model; an exclusive group cannot
            // show it, so exclusivity is lifted for the moment of the change.
            b.radios->setExclusive(false);
            for (QAbstractButton* rb : b.radios->buttons())
                rb->setChecked(b.radios->id(rb) == r.index);
            b.radios->setExclusive(true);
        }
        break;
    }
    case ControlKind::Combo: {
        auto& co = static_cast<Combo&>(c);
        auto* cb = qobject_cast<QComboBox*>(w);
        if (!cb) break;
        const bool editableChanged = Changed(b.editable, co.editable);
        if (editableChanged) {
            cb->setEditable(co.editable);
            if (co.editable && cb->lineEdit()) {
                auto* raw = &b;
                connect(cb->lineEdit(), &QLineEdit::textEdited, this, [this, &co, raw](const QString& t) {
                    co.text = S(t);
                    raw->text = co.text;
                    if (co.onChange) co.onChange();
                    AfterAction();
                });
            }
        }
        const bool itemsChanged = Changed(b.items, co.items);
        if (itemsChanged) {
            cb->clear();
            cb->addItems(QList(co.items));
        }
        const bool indexChanged = Changed(b.index, co.index);
        const bool textChanged = Changed(b.text, co.text);
        if (itemsChanged || indexChanged || editableChanged) cb->setCurrentIndex(co.index);
        if (itemsChanged || indexChanged || textChanged || editableChanged) {
            if (co.editable)
                cb->setEditText(Q(co.text));
            else if (co.index < 0)
                cb->setPlaceholderText(Q(co.text));
        }
        break;
    }
    case ControlKind::Spin: {
        auto& s = static_cast<Spin&>(c);
        auto* sp = qobject_cast<QSpinBox*>(w);
        if (!sp) break;
        const bool minChanged = Changed(b.min, s.min);
        if (Changed(b.max, s.max) || minChanged) sp->setRange(s.min, s.max);
        if (Changed(b.step, s.step)) sp->setSingleStep(s.step);
        if (Changed(b.value, s.value)) sp->setValue(s.value);
        break;
    }
    case ControlKind::Pages: {
        auto& p = static_cast<Pages&>(c);
        auto* t = qobject_cast<QTabWidget*>(w);
        if (t && t->currentIndex() != p.active) t->setCurrentIndex(p.active);
        b.index = p.active;
        break;
    }
    case ControlKind::Gauge: {
        auto& g = static_cast<Gauge&>(c);
        auto* pb = qobject_cast<QProgressBar*>(w);
        if (!pb) break;
        if (Changed(b.maximum, g.maximum)) pb->setMaximum(g.maximum > 0 ? g.maximum : 1);
        if (Changed(b.progress, g.progress) || b.maximum != g.maximum)
            pb->setValue(std::clamp(g.progress, 0, pb->maximum()));
        if (Changed(b.color, g.color)) pb->setStyleSheet(QString::fromLatin1(GaugeStyle(g.color)));
        break;
    }
    case ControlKind::Memo: {
        auto& m = static_cast<Memo&>(c);
        auto* te = qobject_cast<QPlainTextEdit*>(w);
        if (!te) break;
        // A bounded memo that dropped its oldest lines has new ones where the widget's
        // lines were: start again, as after a clear (rare: once per eighth of the bound).
        const bool cleared = Changed(b.memoClears, m.clears);
        const bool dropped = Changed(b.memoDropped, m.dropped);
        if (cleared || dropped || m.lines.size() < b.memoLines) {
            te->clear();
            b.memoLines = 0;
        }
        if (m.lines.size() > b.memoLines) {
            QString chunk;
            for (size_t i = b.memoLines; i < m.lines.size(); ++i) {
                if (i > b.memoLines) chunk += QLatin1Char('\n');
                chunk += Q(m.lines[i]);
            }
            te->appendPlainText(chunk);
            b.memoLines = m.lines.size();
            te->verticalScrollBar()->setValue(te->verticalScrollBar()->maximum());
        }
        break;
    }
    case ControlKind::StatusBar: {
        auto& sb = static_cast<StatusBar&>(c);
        auto* bar = qobject_cast<QStatusBar*>(w);
        if (!bar) break;
        std::vector<std::pair<std::string, int>> now;
        for (const auto& p : sb.panels)
            now.emplace_back(p.text, p.width);
        if (!Changed(b.panels, now)) break;
        if (b.panelLabels.size() != now.size()) {
            for (auto& l : b.panelLabels)
                delete l.data();
            b.panelLabels.clear();
            for (size_t i = 0; i < now.size(); ++i) {
                auto* l = new QLabel(bar);
                l->setObjectName(QString::fromLatin1(sb.name) + QStringLiteral("_%1").arg(i));
                l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                bar->addWidget(l, i + 1 == now.size() ? 1 : 0);
                b.panelLabels.emplace_back(l);
            }
        }
        for (size_t i = 0; i < now.size(); ++i) {
            QLabel* l = b.panelLabels[i];
            if (!l) continue;
            l->setText(Q(now[i].first));
            // The last panel reaches to the end of the bar, as status bars do.
            if (i + 1 == now.size())
                l->setMinimumWidth(now[i].second);
            else
                l->setFixedWidth(now[i].second);
        }
        break;
    }
    case ControlKind::Window:
        break;
    }
}

} // namespace tqv
