#include "gui/set_adr_form.h"

#include "app/station.h"
#include "gui/form_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tqv {

TSetAdrForm::TSetAdrForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName(QStringLiteral("TSetAdrForm"));
    setWindowTitle(QStringLiteral("SetAdrForm"));
    resize(438, 216);
    auto* v = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    auto* adrLabel = new QLabel(QStringLiteral("Start Address :  "), this);
    adrLabel->setObjectName(QStringLiteral("LabelAdr"));
    g->addWidget(adrLabel, 0, 0);
    auto* adr = new QLineEdit(QStringLiteral("0x0000"), this);
    adr->setObjectName(QStringLiteral("EditAdr"));
    g->addWidget(adr, 0, 1);
    auto* dataLabel = new QLabel(QStringLiteral("Data to Write: "), this);
    dataLabel->setObjectName(QStringLiteral("LabelData"));
    g->addWidget(dataLabel, 1, 0);
    auto* data = new QLineEdit(this);
    data->setObjectName(QStringLiteral("EditData"));
    g->addWidget(data, 1, 1);
    v->addLayout(g);
    v->addStretch(1);
    AddCentredOkButton(v, this, "BitBtn1");
}

} // namespace tqv
