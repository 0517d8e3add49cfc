#pragma once
// A QStatusBar: one QLabel per panel (made here when the bar has other panels than the
// model), text and width; the last panel takes the rest of the bar.

#include "gui/bindings/binding.h"

#include <QPointer>

#include <utility>
#include <vector>

class QLabel;
class QStatusBar;

namespace tqv {

class StatusBarBinding : public BindingOf<StatusBar> {
public:
    using BindingOf::BindingOf;

protected:
    void PushOwn(QWidget& w) override;

private:
    using Panels = std::vector<std::pair<std::string, int>>; // text, width
    void MakeLabels(QStatusBar& bar, size_t count);

    std::optional<Panels> panels_;
    std::vector<QPointer<QLabel>> labels_;
};

} // namespace tqv
