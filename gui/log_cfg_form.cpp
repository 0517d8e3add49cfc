#include "gui/log_cfg_form.h"

#include "app/station.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tqv {

namespace {

QGroupBox* RadioGroup(const char* name, const QString& title, const QStringList& items) {
    auto* g = new QGroupBox(title);
    g->setObjectName(QString::fromLatin1(name));
    auto* v = new QVBoxLayout(g);
    for (const QString& item : items)
        v->addWidget(new QRadioButton(item, g));
    if (!items.isEmpty()) g->findChild<QRadioButton*>()->setChecked(true);
    return g;
}

} // namespace

TLogCfgForm::TLogCfgForm(Station& station, QWidget* parent) : QDialog(parent), station_(station) {
    setObjectName(QStringLiteral("TLogCfgForm"));
    setWindowTitle(QStringLiteral("Config Log File."));
    resize(573, 375);
    auto* v = new QVBoxLayout(this);

    auto* log = new QCheckBox(QStringLiteral("生成Logog文件"), this);
    log->setObjectName(QStringLiteral("CheckBoxLog"));
    log->setChecked(true);
    v->addWidget(log);

    auto* groups = new QHBoxLayout;
    groups->addWidget(
        RadioGroup("RadioGrpCreat", QStringLiteral("RadioGrpCreat"),
                   {QStringLiteral("系统自动生成Logo文件"), QStringLiteral("客户指定Log文件")}));
    auto* mode = RadioGroup(
        "RadioGrpMod", QStringLiteral("RadioGroup1"),
        {QStringLiteral("生成新的文件"), QStringLiteral("覆盖原文件"), QStringLiteral("追加到原文件尾部")});
    mode->setEnabled(false);
    groups->addWidget(mode);
    v->addLayout(groups, 1);

    auto* name = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("指定Log文件名：       "), this);
    label->setObjectName(QStringLiteral("LabelLogName"));
    name->addWidget(label);
    auto* edit = new QLineEdit(QStringLiteral("QV_2016xx.log"), this);
    edit->setObjectName(QStringLiteral("EditLogName"));
    edit->setEnabled(false);
    name->addWidget(edit, 1);
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("SpeedButtonOP"));
    browse->setText(QStringLiteral("浏览"));
    browse->setEnabled(false);
    name->addWidget(browse);
    v->addLayout(name);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    v->addLayout(buttons);
}

} // namespace tqv
