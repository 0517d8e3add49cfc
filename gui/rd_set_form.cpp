#include "gui/rd_set_form.h"

#include "app/station.h"
#include "gui/binder.h"
#include "gui/form_layout.h"

#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tqv {

TRdSetForm::TRdSetForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName(QStringLiteral("TRdSetForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(329, 197);
    auto* v = new QVBoxLayout(this);
    // Siblings, so Qt keeps them exclusive on the screen as the model does.
    for (const char* name : {"RadioBtnRCP", "RadioBtnRFIL"}) {
        auto* choice = new QRadioButton(this);
        choice->setObjectName(QString::fromLatin1(name));
        v->addWidget(choice);
    }
    v->addStretch(1);
    AddCentredOkButton(v, this, "BitBtn1")->setDefault(true);
    // Captions, choice and enabled states come from the model.
    binder_ = std::make_unique<Binder>(station_.rdSet, this);
}

TRdSetForm::~TRdSetForm() = default;

void TRdSetForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace tqv
