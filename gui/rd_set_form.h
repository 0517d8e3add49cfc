#pragma once
#include <QDialog>

#include <memory>

namespace tqv {

class Binder;
class Station;

// "Read Chip Setting Dialog": how much of a plain SPI flash a read takes; created once
// at start and shown modally by the Read command. Its logic is the station's RdSetForm;
// this window only lays out the widgets and binds them.
class TRdSetForm : public QDialog {
    Q_OBJECT
public:
    TRdSetForm(Station& station, QWidget* parent);
    ~TRdSetForm() override;

    Binder& Bound() { return *binder_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Station& station_;
    std::unique_ptr<Binder> binder_;
};

} // namespace tqv
