#include "gui/data_view_form.h"

#include "app/station.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tqv {

TDataViewForm::TDataViewForm(Station& station, QWidget* parent)
    : QDialog(parent), station_(station), view_(station.dataView) {
    setObjectName("TDataViewForm");
    setWindowTitle(QString::fromStdString(view_.TDataViewForm.caption));
    resize(647, 642);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("DataViewMemo");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Where the designed face is missing, a plain monospace face of the same pitch and
    // line height keeps the header and 32 lines of sixteen bytes in view.
    QFont font(QStringLiteral("宋体"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(16);
    const QString resolved = QFontInfo(font).family();
    if (resolved != QStringLiteral("宋体") &&
        resolved.compare(QStringLiteral("SimSun"), Qt::CaseInsensitive) != 0) {
        font = QFont(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPixelSize(13);
    }
    memo_->setFont(font);
    QPalette pal = memo_->palette();
    pal.setColor(QPalette::Text, Qt::blue);
    memo_->setPalette(pal);

    label_ = new QLabel(QString::fromStdString(view_.Label1.caption), this);
    label_->setObjectName("Label1");
    edit_ = new QLineEdit(this);
    edit_->setObjectName("EditAddr");
    go_ = new QPushButton(QString::fromStdString(view_.BitBtnGo.caption), this);
    go_->setObjectName("BitBtnGo");
    pageUp_ = new QPushButton(QString::fromStdString(view_.BitBtnPagUp.caption), this);
    pageUp_->setObjectName("BitBtnPagUp");
    pageDown_ = new QPushButton(QString::fromStdString(view_.BitBtnPagDw.caption), this);
    pageDown_->setObjectName("BitBtnPagDw");
    ok_ = new QPushButton(QString::fromStdString(view_.BitBtn3.caption), this);
    ok_->setObjectName("BitBtn3");

    auto* row = new QHBoxLayout;
    row->addWidget(label_);
    row->addWidget(edit_);
    row->addWidget(go_);
    row->addStretch();
    row->addWidget(pageUp_);
    row->addWidget(pageDown_);
    row->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addLayout(row);

    connect(go_, &QPushButton::clicked, this, [this] {
        view_.EditAddr.text = edit_->text().toStdString();
        view_.BitBtnGo.Click(); // wired through the station: a bad number is shown
        Sync();
    });
    connect(pageUp_, &QPushButton::clicked, this, [this] { Run(&DataView::BitBtnPagUpClick); });
    connect(pageDown_, &QPushButton::clicked, this, [this] { Run(&DataView::BitBtnPagDwClick); });
    connect(ok_, &QPushButton::clicked, this, [this] { Run(&DataView::BitBtn3Click); });
    for (QWidget* w :
         {static_cast<QWidget*>(memo_), static_cast<QWidget*>(pageUp_), static_cast<QWidget*>(pageDown_)})
        w->installEventFilter(this);
    edit_->setText(QString::fromStdString(view_.EditAddr.text));
}

int TDataViewForm::RunModal() {
    Sync();
    return exec();
}

void TDataViewForm::Sync() {
    QString text;
    const auto& lines = view_.DataViewMemo.lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += QLatin1Char('\n');
        text += QString::fromStdString(lines[i]);
    }
    memo_->setPlainText(text);
    if (edit_->text().toStdString() != view_.EditAddr.text)
        edit_->setText(QString::fromStdString(view_.EditAddr.text));
    if (view_.TDataViewForm.closeRequested) {
        view_.TDataViewForm.closeRequested = false;
        view_.TDataViewForm.result == Window::Result::Ok ? accept() : reject();
    }
}

void TDataViewForm::Run(void (DataView::*handler)()) {
    station_.Guarded([this, handler] { (view_.*handler)(); });
    Sync();
}

bool TDataViewForm::ForwardKey(int key) {
    ViewKey k = ViewKey::Other;
    switch (key) {
    case Qt::Key_PageUp:
        k = ViewKey::PageUp;
        break;
    case Qt::Key_PageDown:
        k = ViewKey::PageDown;
        break;
    case Qt::Key_Up:
        k = ViewKey::Up;
        break;
    case Qt::Key_Down:
        k = ViewKey::Down;
        break;
    case Qt::Key_Home:
        k = ViewKey::Home;
        break;
    case Qt::Key_End:
        k = ViewKey::End;
        break;
    default:
        return false;
    }
    view_.FormKeyDown(k);
    Sync();
    return true;
}

bool TDataViewForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && ForwardKey(static_cast<QKeyEvent*>(event)->key())) return true;
    return QDialog::eventFilter(watched, event);
}

void TDataViewForm::keyPressEvent(QKeyEvent* event) {
    if (!ForwardKey(event->key())) QDialog::keyPressEvent(event);
}

} // namespace tqv
