#pragma once
// The seams that would open a window, answered from the command line: a message box
// becomes a line on standard error, a file dialog takes the path the command names,
// the read-size and address-write dialogs take their options, the chip selection takes
// the catalogue row of --chip.

#include "cli/options.h"
#include "core/seams.h"
#include "platform/port_source_qt.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tqv {
class Station;
}

namespace tqv::cli {

class HeadlessUi : public UiEffects {
public:
    // Runs before a box is written, so a progress bar can make room.
    std::function<void()> beforeLine;
    void MessageBox(BoxIcon icon, const std::string& text) override;
    void SetClipboardText(const std::string&) override {}

    int errorBoxes = 0;
    std::vector<std::string> boxes; // every box's text, in order
};

// Answers the next open dialog with a queued path; no path is a cancel.
class HeadlessFileDialogs : public FileDialogs {
public:
    std::optional<std::string> openAnswer;
    std::optional<std::string> OpenFile(const FileDialogRequest&) override;
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
};

// The operator's answers to the modal dialogs, from the options: OK with the option's
// values for the read-size and address-write dialogs, Cancel for every other window.
class HeadlessDialogs : public Dialogs {
public:
    explicit HeadlessDialogs(const Options& options) : options_(options) {}
    Station* station = nullptr;
    void ShowModal(ControlSet& window) override;

private:
    const Options& options_;
};

class CatalogueChooser : public ChipChooser {
public:
    std::optional<int> row;
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    std::optional<int> ChooseChip(int, int) override { return row; }
};

// --port paths, in the order given, tested as the port source tests them; without any,
// the port source itself (TOLVANQV_PORTS or the USB serial ports).
class CliPortSource : public PortSource {
public:
    explicit CliPortSource(std::vector<std::string> listed) : listed_(std::move(listed)) {}
    std::vector<std::string> ListCandidates() override;
    bool TestOpen(const std::string& name) override { return system_.TestOpen(name); }
    PortTrouble Diagnose(const std::string& name) override { return system_.Diagnose(name); }

private:
    std::vector<std::string> listed_;
    QtPortSource system_;
};

// The catalogue row whose caption is name, ignoring case.
std::optional<int> FindChipRow(const std::string& name);

} // namespace tqv::cli
