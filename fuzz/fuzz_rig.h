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

// Whether this input may take a slow path: one that walks or sums tens of MiB of the
// image and costs a hundred times an ordinary input. The fuzzer keeps the inputs that
// reach such a path and mutates them often, and their mutants would inherit the slow
// choice with the bytes that made it; gating it on a hash of the whole input lets one
// mutant in `every` through, so the slow paths stay fuzzed without setting the pace of the
// run. The hash is of the bytes alone: a replay takes the same path as the run that found
// the input.
inline bool Rare(const uint8_t* data, size_t size, uint32_t every = 256) {
    uint32_t h = 2166136261u; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return (h ^ (h >> 16)) % every == 0;
}

// Which catalogue rows a selector may pick. Every load of a flash walks its whole
// capacity for the end of the data, and every operation moves the whole chip: a large
// flash costs a thousand times a small chip. Targets that run operations take the larger
// rows only for the inputs Rare() lets through.
enum class Rows {
    Small, // EEPROMs and flashes of at most 16 KiB
    Cheap, // also the paged flash and the flashes of at most 1 MiB
    All,   // also the 32 largest flashes, the streamed ones among them
};

// A catalogue row picked by a byte. With every row allowed, selectors below 224 take the
// cheap rows (every one of them) and the rest the 32 largest flashes; with fewer allowed,
// the selector picks among those.
inline int RowOf(uint8_t selector, Rows allowed = Rows::All) {
    struct Lists {
        std::vector<int> small, cheap, large;
    };
    static const Lists lists = [] {
        Lists l;
        const auto rows = ChipCatalogue();
        for (size_t i = 0; i < rows.size(); ++i) {
            const ChipClass chipClass = ClassOf(rows[i].FamilyCode);
            const int row = static_cast<int>(i);
            if (chipClass == ChipClass::SpiFlash && rows[i].ChipSize > (1u << 20)) {
                l.large.push_back(row);
                continue;
            }
            l.cheap.push_back(row);
            if (chipClass != ChipClass::PagedFlash && rows[i].ChipSize <= (16u << 10)) l.small.push_back(row);
        }
        std::stable_sort(l.large.begin(), l.large.end(),
                         [&](int a, int b) { return rows[a].ChipSize > rows[b].ChipSize; });
        return l;
    }();
    switch (allowed) {
    case Rows::Small:
        return lists.small[selector % lists.small.size()];
    case Rows::Cheap:
        return lists.cheap[selector % lists.cheap.size()];
    case Rows::All:
        break;
    }
    return selector < 224 ? lists.cheap[selector % lists.cheap.size()]
                          : lists.large[(selector - 224u) % lists.large.size()];
}

// The rows an input may take: the large flashes for one input in 1024, the medium ones
// for one in 32 (the same hash, so the first are among the second). An operation or a
// load costs about what the chip holds: a large flash is a thousand small chips, a
// medium one a hundred, so these shares keep each tier's cost near the small chips' own.
inline Rows RowsFor(const uint8_t* data, size_t size) {
    return Rare(data, size, 1024) ? Rows::All : Rare(data, size, 32) ? Rows::Cheap : Rows::Small;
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
