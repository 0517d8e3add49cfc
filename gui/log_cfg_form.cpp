#include "gui/log_cfg_form.h"

#include "app/station.h"
#include "gui/binder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tqv {

namespace {

template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TLogCfgForm::TLogCfgForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName(QStringLiteral("TLogCfgForm"));
    resize(573, 375);
    auto* v = new QVBoxLayout(this);

    v->addWidget(Named(new QCheckBox(this), "CheckBoxLog"));

    // The radio groups' buttons are made by the binder from the model's items.
    auto* groups = new QHBoxLayout;
    groups->addWidget(Named(new QGroupBox(this), "RadioGrpCreat"), 1);
    groups->addWidget(Named(new QGroupBox(this), "RadioGrpMod"), 1);
    v->addLayout(groups, 1);

    auto* name = new QHBoxLayout;
    name->addWidget(Named(new QLabel(this), "LabelLogName"));
    name->addWidget(Named(new QLineEdit(this), "EditLogName"), 1);
    name->addWidget(Named(new QToolButton(this), "SpeedButtonOP"));
    v->addLayout(name);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = Named(new QPushButton(this), "OK");
    ok->setDefault(true);
    buttons->addWidget(ok);
    v->addLayout(buttons);

    // Captions, choices, name and enabled states come from the model.
    binder_ = std::make_unique<Binder>(station_.logCfg, this);
}

TLogCfgForm::~TLogCfgForm() = default;

void TLogCfgForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace tqv
