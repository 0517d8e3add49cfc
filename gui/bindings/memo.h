#pragma once
// A QPlainTextEdit: new lines are appended as they come, the whole text is rebuilt when
// the model was cleared or dropped its oldest lines, and the newest line is kept in view.

#include "gui/bindings/binding.h"

#include <cstddef>
#include <cstdint>

namespace tqv {

class MemoBinding : public BindingOf<Memo> {
public:
    using BindingOf::BindingOf;

protected:
    void PushOwn(QWidget& w) override;

private:
    size_t lines_ = 0; // the model's lines the widget holds
    std::optional<uint64_t> clears_, dropped_;
};

} // namespace tqv
