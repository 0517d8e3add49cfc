#include "gui/set_adr_form.h"

#include "app/station.h"
#include "gui/binder.h"
#include "gui/form_layout.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tqv {

TSetAdrForm::TSetAdrForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName(QStringLiteral("TSetAdrForm"));
    resize(438, 216);
    auto* v = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    auto* adrLabel = new QLabel(this);
    adrLabel->setObjectName(QStringLiteral("Label1"));
    g->addWidget(adrLabel, 0, 0);
    auto* adr = new QLineEdit(this);
    adr->setObjectName(QStringLiteral("EditAdr"));
    g->addWidget(adr, 0, 1);
    auto* dataLabel = new QLabel(this);
    dataLabel->setObjectName(QStringLiteral("Label2"));
    g->addWidget(dataLabel, 1, 0);
    auto* data = new QLineEdit(this);
    data->setObjectName(QStringLiteral("EditData"));
    g->addWidget(data, 1, 1);
    v->addLayout(g);
    v->addStretch(1);
    AddCentredOkButton(v, this, "BitBtn1")->setDefault(true);
    // Captions and texts come from the model.
    binder_ = std::make_unique<Binder>(station_.setAdr, this);
}

TSetAdrForm::~TSetAdrForm() = default;

void TSetAdrForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace tqv
