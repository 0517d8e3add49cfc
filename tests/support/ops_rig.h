#pragma once
// A Station on two in-process simulated programmers, connected by a real search, with
// a chip chosen from the catalogue and an image in the buffer: the starting point of the
// operation tests. Time passes only when a test says so (Tick, RunUntilIdle), so
// time-outs are counted in ticks, never slept.

#include "app/station.h"
#include "app/supervision.h"
#include "chips/chip_catalogue.h"
#include "data/data_reports.h"
#include "sim/sim_port.h"
#include "support/fakes.h"

#include <deque>
#include <stdexcept>
#include <string_view>

namespace tqv::test {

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

class HandScheduler : public Scheduler {
public:
    std::deque<std::function<void()>> calls;
    void After(int, std::function<void()> fn) override { calls.push_back(std::move(fn)); }
    void RunAll() {
        while (!calls.empty()) {
            auto fn = std::move(calls.front());
            calls.pop_front();
            fn();
        }
    }
};

inline int CatalogueRow(std::string_view caption) {
    const auto rows = ChipCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Caption == caption) return static_cast<int>(i);
    throw std::out_of_range(std::string(caption));
}

struct OpsRig {
    explicit OpsRig(Edition e = Edition::English, sim::SimOptions o1 = {}, sim::SimOptions o2 = {})
        : sim1(std::move(o1)), sim2(std::move(o2)), station(e, seams) {
        ports.ports = {"sim0", "sim1"};
        seams.scheduler = &scheduler;
        station.chipChooser = &chooser;
        station.InitRunState();
    }

    // Both programmers found by the search, as the operator's "Connecting" does.
    void Connect() {
        station.panel.BitBtnFindCOM.Click();
        scheduler.RunAll();
        Pump();
    }
    void Choose(std::string_view caption) {
        chooser.answers.push_back(CatalogueRow(caption));
        station.panel.DevButton.Click();
    }
    // An image of the chip's working size (or of length bytes) as a load would leave it:
    // range, sums and the loaded flag.
    void LoadPattern(uint32_t length = 0, uint8_t seed = 1) {
        if (length == 0) length = station.chip.ChipSize;
        for (uint32_t i = 0; i < length; ++i)
            station.buffer[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
        station.load.RangeStart = 0;
        station.load.RangeEnd = length - 1;
        station.load.DataLoaded = true;
        DataRecords d = station.Data();
        ReportChipRange(d);
    }
    // Delivers everything the programmers have to say, answers to answers included.
    void Pump() {
        for (int guard = 0; guard < 100000; ++guard)
            if (port1.Pump() + port2.Pump() == 0) return;
    }
    // One 10 ms tick; every 17th also runs the 170 ms pump, as the two timers interleave.
    void Tick() {
        ++ticks;
        Timer1Timer(station);
        if (ticks % 17 == 0) Timer2Timer(station);
        Pump();
    }
    // Ticks until neither channel has anything running (or the limit is reached).
    int RunUntilIdle(int limit = 100000) {
        Pump();
        int n = 0;
        while (n < limit && Running()) {
            Tick();
            ++n;
        }
        return n;
    }
    bool Running() const {
        for (const ProgrammerChannel* ch : {&station.channel1, &station.channel2})
            if (ch->Busy || ch->Streaming) return true;
        return station.link.RawReadActive;
    }
    const std::vector<std::string>& Lines() const { return station.panel.InfoMemo.lines; }
    bool HasLine(std::string_view text) const {
        for (const std::string& l : Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    sim::SimProgrammer sim1, sim2;
    sim::SimSerialPort port1{sim1}, port2{sim2};
    FixedClock clock;
    SeededRandom random;
    RecordingUi ui;
    ScriptedFileDialogs files;
    ScriptedDialogs dialogs;
    ListedPorts ports;
    HandScheduler scheduler;
    RowChooser chooser;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};
    Station station;
    long ticks = 0;
};

} // namespace tqv::test
