#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tqv {

class Station;
class DataView;

// "View Data Buffer Form": created once at start, shown modally on demand. The logic
// lives in Station::dataView; this window mirrors its memo and forwards buttons and
// keys to it.
class TDataViewForm : public QDialog {
    Q_OBJECT
public:
    TDataViewForm(Station& station, QWidget* parent);

    // Shows the form modally until the OK button or the close box ends it. The caller
    // (the Dialogs seam) has run FormShow already.
    int RunModal();
    // Copies the model's memo and edit into the widgets.
    void Sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Run(void (DataView::*handler)());
    bool ForwardKey(int key);
    Station& station_;
    DataView& view_;
    QPlainTextEdit* memo_;
    QLabel* label_;
    QLineEdit* edit_;
    QPushButton* go_;
    QPushButton* pageUp_;
    QPushButton* pageDown_;
    QPushButton* ok_;
};

} // namespace tqv
