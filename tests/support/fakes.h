#pragma once
// Fakes for the seams: a fixed clock, a repeatable random source, and recorders for
// message boxes, the clipboard, file dialogs, modal windows and serial ports.

#include "app/station.h"
#include "core/seams.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tqv::test {

class FixedClock : public Clock {
public:
    std::tm now{};
    FixedClock() { Set(2024, 5, 6, 14, 3, 27); }
    void Set(int year, int month, int day, int h, int m, int s) {
        now = {};
        now.tm_year = year - 1900;
        now.tm_mon = month - 1;
        now.tm_mday = day;
        now.tm_hour = h;
        now.tm_min = m;
        now.tm_sec = s;
    }
    std::tm Now() override { return now; }
    // Set, the clocks stand where a test puts them; unset, they run.
    std::optional<int64_t> steadyMs, utcMs;
    int64_t SteadyMs() override { return steadyMs ? *steadyMs : Clock::SteadyMs(); }
    int64_t UtcMs() override { return utcMs ? *utcMs : Clock::UtcMs(); }
};

class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint32_t seed = 12345) : gen(seed) {}
    std::mt19937 gen;
    uint32_t Next() override { return gen(); }
};

struct Box {
    BoxIcon icon;
    std::string text;
};

class RecordingUi : public UiEffects {
public:
    std::vector<Box> boxes;
    std::string clipboard;
    std::function<void(const Box&)> onBox; // runs while the box is "open"
    void MessageBox(BoxIcon icon, const std::string& text) override {
        boxes.push_back({icon, text});
        if (onBox) onBox(boxes.back());
    }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    // How deep the wait cursor is now; onBusy runs after each change.
    int busy = 0;
    std::function<void()> onBusy;
    void BeginBusyCursor() override {
        ++busy;
        if (onBusy) onBusy();
    }
    void EndBusyCursor() override {
        --busy;
        if (onBusy) onBusy();
    }
};

class ScriptedFileDialogs : public FileDialogs {
public:
    std::deque<std::optional<std::string>> answers; // next answer first; empty deque: cancel
    std::vector<FileDialogRequest> asked;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override { return Next(request); }
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override { return Next(request); }

private:
    std::optional<std::string> Next(const FileDialogRequest& request) {
        asked.push_back(request);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Shows a modal window by running a script on its controls, as an operator would.
class ScriptedDialogs : public Dialogs {
public:
    std::function<void(ControlSet&)> script;
    std::vector<ControlSet*> shown;
    void ShowModal(ControlSet& window) override {
        shown.push_back(&window);
        if (script) script(window);
    }
};

// A serial port that records what is written and lets the test deliver bytes.
class RecordingPort : public SerialPort {
public:
    SerialListener* listener = nullptr;
    bool open = false;
    std::string name;
    std::vector<std::string> opened;
    std::vector<uint8_t> written;
    std::string failOpenWith; // non-empty: Open throws SerialError with this text
    int closes = 0;

    void SetListener(SerialListener* l) override { listener = l; }
    void Open(const std::string& n) override;
    void Close() override {
        if (open) ++closes;
        open = false;
    }
    bool IsOpen() const override { return open; }
    bool Write(const uint8_t* data, size_t length) override {
        if (!open || length == 0) return false;
        written.insert(written.end(), data, data + length);
        return true;
    }
    void Deliver(const std::vector<uint8_t>& bytes) {
        if (listener) listener->OnReceiveData(bytes.data(), bytes.size());
    }
};

class ListedPorts : public PortSource {
public:
    std::vector<std::string> ports;
    std::vector<std::string> unopenable;
    std::vector<std::string> ListCandidates() override { return ports; }
    bool TestOpen(const std::string& name) override {
        for (const auto& u : unopenable)
            if (u == name) return false;
        return true;
    }
    PortTrouble trouble{PortFault::PermissionDenied, {}, 0, {}};
    PortTrouble Diagnose(const std::string&) override { return trouble; }
    // Listed ports that are not plugged in, and the adapters' serial numbers by port.
    std::vector<std::string> absent;
    std::map<std::string, std::string> keys;
    bool Present(const std::string& name) override {
        return std::find(absent.begin(), absent.end(), name) == absent.end();
    }
    std::string StableKey(const std::string& name) override {
        const auto it = keys.find(name);
        return it == keys.end() ? name : it->second;
    }
};

// All the fakes, wired into a Station.
struct Rig {
    FixedClock clock;
    SeededRandom random;
    RecordingUi ui;
    ScriptedFileDialogs files;
    ScriptedDialogs dialogs;
    RecordingPort port1;
    RecordingPort port2;
    ListedPorts ports;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};
    std::unique_ptr<Station> station;

    explicit Rig(Edition edition = Edition::English) : station(std::make_unique<Station>(edition, seams)) {}
    Station& st() { return *station; }
    const std::vector<std::string>& lines() { return station->panel.InfoMemo.lines; }
};

} // namespace tqv::test
