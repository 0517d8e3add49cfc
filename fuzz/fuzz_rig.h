#pragma once
// What the fuzz targets that drive a whole Station share: quiet seams that answer the
// file dialog and the chip choice as the target says, and the reset to the start-up
// state that every input begins from.

#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "tests/support/quiet_seams.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace tqv::fuzz {

size_t SetControls(ControlSet& set, const uint8_t* data, size_t size, size_t count);

struct FuzzWorld : quiet::QuietWorld, ChipChooser {
    std::optional<std::string> openPath;
    std::optional<int> chipRow;
    std::vector<std::string> portNames;
    // The operator's answer to the next modal dialog: a setting (control, value) and the
    // button to press (any of the dialog's, OK and Cancel among them). Without one the
    // dialog closes unanswered.
    std::vector<uint8_t> modalAnswer;
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return openPath; }
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    std::optional<int> ChooseChip(int, int) override { return chipRow; }
    std::vector<std::string> ListCandidates() override { return portNames; }
    bool TestOpen(const std::string&) override { return true; }
    void ShowModal(ControlSet& dialog) override {
        if (modalAnswer.size() < 3) return;
        const std::vector<uint8_t> answer = std::move(modalAnswer);
        modalAnswer.clear();
        SetControls(dialog, answer.data(), 2, 1);
        std::vector<Button*> buttons;
        for (Control* c : dialog.Controls())
            if (c->kind == ControlKind::Button) buttons.push_back(static_cast<Button*>(c));
        if (!buttons.empty()) buttons[answer[2] % buttons.size()]->Click();
    }
};

// A catalogue row picked by a byte. Most selectors pick the rows that are cheap to run:
// every load of a large flash walks its whole capacity for the end of the data, which
// would slow the fuzzer down a hundredfold. Selectors below 224 take the EEPROMs, the
// paged flash and the flashes of at most 1 MiB (every one of them); the rest take the
// 32 largest flashes, the streamed ones among them.
inline int RowOf(uint8_t selector) {
    static const auto lists = [] {
        std::pair<std::vector<int>, std::vector<int>> cheapAndLarge;
        const auto rows = ChipCatalogue();
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool large = ClassOf(rows[i].FamilyCode) == ChipClass::SpiFlash && rows[i].ChipSize > (1u << 20);
            (large ? cheapAndLarge.second : cheapAndLarge.first).push_back(static_cast<int>(i));
        }
        std::stable_sort(cheapAndLarge.second.begin(), cheapAndLarge.second.end(),
                         [&](int a, int b) { return rows[a].ChipSize > rows[b].ChipSize; });
        return cheapAndLarge;
    }();
    return selector < 224 ? lists.first[selector % lists.first.size()]
                          : lists.second[(selector - 224u) % lists.second.size()];
}

// Chooses the row as the operator's chip button does.
inline void ChooseChip(Station& st, FuzzWorld& world, int row) {
    st.chipChooser = &world;
    world.chipRow = row;
    st.Guarded([&] { st.panel.DevButton.Click(); });
}

// The start-up state, so that an input does what it did in the run that found it: the
// records, both channels and the erased image as at start, an empty information pane.
inline void ResetStation(Station& st) {
    st.InitRunState();
    st.panel.InfoMemo.Clear();
}

// Settings the operator could have made: count pairs of (control, value) bytes from
// data, each setting one check box, radio group, spin edit, list or number text of the
// set within the ranges its widget allows. Returns the bytes used.
inline size_t SetControls(ControlSet& set, const uint8_t* data, size_t size, size_t count) {
    static const char* const Texts[] = {"0",  "1",          "0x10",       "$7F", "12345678", "0xFFFFFFFF",
                                        "-1", "4294967296", "2147483648", "",    "abc",      " 0x1f"};
    const auto& controls = set.Controls();
    size_t used = 0;
    for (size_t i = 0; i < count && used + 2 <= size && !controls.empty(); ++i, used += 2) {
        Control* c = controls[data[used] % controls.size()];
        const uint8_t v = data[used + 1];
        switch (c->kind) {
        case ControlKind::Check:
            static_cast<Check*>(c)->checked = v & 1;
            break;
        case ControlKind::Radio: {
            auto* r = static_cast<Radio*>(c);
            r->index = static_cast<int>(v % (r->items.size() + 1)) - 1;
            break;
        }
        case ControlKind::Spin: {
            auto* sp = static_cast<Spin*>(c);
            sp->value = sp->min + static_cast<int>(int64_t{sp->max - sp->min} * v / 255);
            break;
        }
        case ControlKind::Edit:
            static_cast<Edit*>(c)->text = Texts[v % (sizeof Texts / sizeof Texts[0])];
            break;
        case ControlKind::Combo: {
            auto* cb = static_cast<Combo*>(c);
            cb->Select(static_cast<int>(v % (cb->items.size() + 1)) - 1);
            break;
        }
        case ControlKind::Button:
        case ControlKind::Label:
        case ControlKind::Group:
        case ControlKind::Tab:
        case ControlKind::Pages:
        case ControlKind::Gauge:
        case ControlKind::Memo:
        case ControlKind::StatusBar:
        case ControlKind::Window:
            break;
        }
    }
    return used;
}

// A directory of this process for the files a target writes.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        char name[] = "/tmp/tqv-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return dir;
}

} // namespace tqv::fuzz
