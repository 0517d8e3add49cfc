#pragma once
#include <QDialog>

#include <memory>

namespace tqv {

class Binder;
class Station;

// "SetAdrForm": the start address and the bytes of an address write; created once at
// start and shown modally by Command > Address Write. Its logic is the station's
// SetAdrForm; this window only lays out the widgets and binds them.
class TSetAdrForm : public QDialog {
    Q_OBJECT
public:
    TSetAdrForm(Station& station, QWidget* parent);
    ~TSetAdrForm() override;

    Binder& Bound() { return *binder_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Station& station_;
    std::unique_ptr<Binder> binder_;
};

} // namespace tqv
