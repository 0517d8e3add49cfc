#pragma once
// The chip selection dialog as the tests answer it: catalogue rows named by their
// caption, handed out one per opening of the dialog.

#include "chips/chip_catalogue.h"
#include "core/seams.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tqv::test {

// The catalogue row shown with this caption, or nothing when there is none.
inline std::optional<int> FindCatalogueRow(std::string_view caption) {
    const auto rows = ChipCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Caption == caption) return static_cast<int>(i);
    return std::nullopt;
}

// The same for a caption the test knows is there: a misspelt one stops the test.
inline int CatalogueRow(std::string_view caption) {
    if (const auto row = FindCatalogueRow(caption)) return *row;
    throw std::out_of_range(std::string(caption));
}

// Answers each opening with the next queued row; with none left, closes without a choice.
class RowChooser : public ChipChooser {
public:
    std::deque<int> answers;
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    std::optional<int> ChooseChip(int, int) override {
        if (answers.empty()) return std::nullopt;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace tqv::test
