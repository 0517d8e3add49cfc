#pragma once
#include <QDialog>

#include <memory>

namespace tqv {

class Binder;
class Station;

// "Config S/N Constant": created once at start, shown modally on demand. Its logic is
// the station's ConfigSNForm; this window only lays out the widgets and binds them.
class TConfigSNForm : public QDialog {
    Q_OBJECT
public:
    TConfigSNForm(Station& station, QWidget* parent);
    ~TConfigSNForm() override;

    // Shows the dialog bound to its model and returns when it closes.
    void ShowModal();
    Binder& Bound() { return *binder_; }

private:
    Station& station_;
    std::unique_ptr<Binder> binder_;
};

} // namespace tqv
