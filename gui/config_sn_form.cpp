#include "gui/config_sn_form.h"

#include "app/station.h"
#include "gui/binder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tqv {

TConfigSNForm::TConfigSNForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName("TConfigSNForm");
    setWindowTitle(QString::fromUtf8(station.configSN.TConfigSNForm.caption.c_str()));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* grid = new QGridLayout;
    auto* label1 = new QLabel(this);
    label1->setObjectName("Label1");
    auto* addr = new QLineEdit(this);
    addr->setObjectName("AddrEditSN");
    addr->setStyleSheet("color: blue; font-weight: bold;");
    auto* label2 = new QLabel(this);
    label2->setObjectName("Label2");
    auto* data = new QLineEdit(this);
    data->setObjectName("EditDataSN");
    data->setMinimumWidth(260);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(addr, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(data, 1, 1);

    auto* ok = new QPushButton(this);
    ok->setObjectName("BitBtnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(this);
    cancel->setObjectName("BitBtnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    binder_ = std::make_unique<Binder>(station.configSN, this);
}

TConfigSNForm::~TConfigSNForm() = default;

void TConfigSNForm::ShowModal() {
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    binder_->Sync();
    exec();
}

} // namespace tqv
