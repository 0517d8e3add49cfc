#pragma once
// Seams that do nothing, for driving a Station where what reaches the screen does not
// matter: fuzz targets and benchmarks. Tests that look at effects use fakes.h instead.

#include "core/seams.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tqv::quiet {

// Every seam but the ports in one object: no boxes, no dialogs, no ports to find, a
// constant clock and random source.
struct QuietWorld : UiEffects, Clock, RandomSource, FileDialogs, Dialogs, PortSource {
    void MessageBox(BoxIcon, const std::string&) override {}
    void SetClipboardText(const std::string&) override {}
    std::tm Now() override { return std::tm{}; }
    uint32_t Next() override { return 7; }
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
    void ShowModal(ControlSet&) override {}
    std::vector<std::string> ListCandidates() override { return {}; }
    bool TestOpen(const std::string&) override { return false; }
};

// An open port that swallows writes; the caller feeds the listener by hand.
struct InertPort : SerialPort {
    SerialListener* listener = nullptr;
    void SetListener(SerialListener* l) override { listener = l; }
    void Open(const std::string&) override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    bool Write(const uint8_t*, size_t) override { return true; }
};

} // namespace tqv::quiet
