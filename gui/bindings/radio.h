#pragma once
// A QGroupBox named like the control: caption -> title; the binding keeps one
// QRadioButton per item in a grid of `columns` columns, filled column by column, and a
// click sets the index (SetIndex: onClick when it changes).

#include "gui/bindings/binding.h"

#include <vector>

class QButtonGroup;

namespace tqv {

class RadioBinding : public BindingOf<Radio> {
public:
    using BindingOf::BindingOf;
    void Bind() override;

protected:
    void PushOwn(QWidget& w) override;

private:
    void Rebuild(QWidget& box);

    QButtonGroup* radios_ = nullptr; // the box's child, made by Bind
    std::optional<std::vector<std::string>> items_;
    std::optional<int> index_, columns_;
};

} // namespace tqv
