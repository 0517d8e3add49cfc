#pragma once
// A QComboBox: items, index and text (editable: the edit text; otherwise the placeholder
// shown while no entry is selected). A choice from the list sets index and text and runs
// the model's onChange; so does typing in an editable box.

#include "gui/bindings/binding.h"

#include <vector>

class QComboBox;

namespace tqv {

class ComboBinding : public BindingOf<Combo> {
public:
    using BindingOf::BindingOf;
    void Bind() override;

protected:
    void PushOwn(QWidget& w) override;

private:
    void ConnectTyping(QComboBox& box);

    std::optional<bool> editable_;
    std::optional<std::vector<std::string>> items_;
    std::optional<int> index_;
    std::optional<std::string> text_;
};

} // namespace tqv
