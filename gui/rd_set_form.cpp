#include "gui/rd_set_form.h"

#include "app/station.h"
#include "gui/form_layout.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tqv {

TRdSetForm::TRdSetForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName(QStringLiteral("TRdSetForm"));
    setWindowTitle(QStringLiteral("Read Chip Setting Dialog"));
    setFixedSize(329, 197);
    auto* v = new QVBoxLayout(this);
    auto* chip = new QRadioButton(QStringLiteral("按芯片实际大小读取数据"), this);
    chip->setObjectName(QStringLiteral("RadioBtnRCP"));
    chip->setChecked(true);
    v->addWidget(chip);
    auto* file = new QRadioButton(QStringLiteral("按加载的数据文件大小读取数据"), this);
    file->setObjectName(QStringLiteral("RadioBtnRFIL"));
    file->setEnabled(false);
    v->addWidget(file);
    v->addStretch(1);
    AddCentredOkButton(v, this, "BitBtn1");
}

} // namespace tqv
