#pragma once
#include <QBoxLayout>
#include <QPushButton>

namespace tqv {

// The small dialogs close with one OK button centred under their content.
inline QPushButton* AddCentredOkButton(QBoxLayout* layout, QWidget* parent, const char* objectName) {
    auto* ok = new QPushButton(QStringLiteral("OK"), parent);
    ok->setObjectName(QString::fromLatin1(objectName));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addStretch(1);
    layout->addLayout(row);
    return ok;
}

} // namespace tqv
