// The host and two simulated programmers in a loop: fuzzed operator commands (any button
// of the main window, any chip, settings changed between them), fuzzed faults of the
// programmers (silence, wrong check values, error status, not-blank chips, noise,
// hang-ups, loader mode), and the programmers' answers fed back into the host's receive
// path as the port delivers them, with the supervision timers ticking in between. No
// sequence of commands and answers may fault or touch memory outside its buffers.

#include "app/supervision.h"
#include "fuzz/fuzz_rig.h"
#include "sim/sim_port.h"
#include "sim/sim_programmer.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <new>
#include <sanitizer/asan_interface.h>

namespace {

using namespace tqv;

class Later : public Scheduler {
public:
    std::deque<std::function<void()>> calls;
    void After(int, std::function<void()> fn) override { calls.push_back(std::move(fn)); }
    void RunAll() {
        for (int guard = 0; guard < 64 && !calls.empty(); ++guard) {
            auto fn = std::move(calls.front());
            calls.pop_front();
            fn();
        }
    }
};

sim::SimOptions OptionsFrom(uint8_t f, uint8_t g) {
    sim::SimOptions o;
    o.loader = (f & 0x81) == 0x81; // rare: a loader is never connected
    o.faults.noise = f & 2;
    o.faults.notBlank = f & 4;
    if (f & 8) o.faults.badCrcAt = 2 + g % 8;
    if (f & 16) o.faults.hangupAt = 2 + g % 6;
    if (f & 32) o.faults.errorOp = static_cast<sim::Operation>(g % 10);
    if (f & 64) o.faults.silenceAfter = 1 + g % 8;
    if ((f & 0x81) == 0x80) o.version = "V1.00";
    o.seed = g;
    return o;
}

// An image for the load command to take: 4 KiB of a pattern, written once.
const std::string& PatternFile() {
    static const std::string path = [] {
        std::string p = fuzz::ScratchDir() + "/pattern.bin";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) std::abort();
        for (int i = 0; i < 4096; ++i)
            std::fputc((i * 7 + (i >> 8)) & 0xFF, f);
        std::fclose(f);
        return p;
    }();
    return path;
}

struct Loop {
    explicit Loop(const uint8_t* d) : sim1(OptionsFrom(d[0], d[1])), sim2(OptionsFrom(d[2], d[3])) {
        world.portNames = {"sim0", "sim1"};
        world.openPath = PatternFile();
        seams.scheduler = &later;
        station.chipChooser = &world;
        fuzz::ResetStation(station);
        for (Control* c : station.panel.Controls())
            if (c->kind == ControlKind::Button) buttons.push_back(static_cast<Button*>(c));
    }
    void Pump() {
        for (int guard = 0; guard < 2000; ++guard)
            if (port1.Pump() + port2.Pump() == 0) return;
    }
    void Tick() {
        ++ticks;
        Timer1Timer(station);
        if (ticks % 17 == 0) Timer2Timer(station);
        sim1.Elapse(10);
        sim2.Elapse(10);
        Pump();
    }

    fuzz::FuzzWorld world;
    sim::SimProgrammer sim1, sim2;
    sim::SimSerialPort port1{sim1}, port2{sim2};
    Later later;
    Seams seams{world, world, world, world, world, port1, port2, world};
    Station station{Edition::English, seams};
    std::vector<Button*> buttons;
    long ticks = 0;
};

// Every input gets a Station built anew, but in memory kept for the run: the Station
// and its channels' buffers come to a megabyte, which the allocator would map, and the
// kernel fault in and zero, for every input. Between inputs the memory is poisoned, so
// that whatever still points into the last input's Station faults as it would have.
class FreshLoop {
public:
    explicit FreshLoop(const uint8_t* d) {
        ASAN_UNPOISON_MEMORY_REGION(storage_, sizeof storage_);
        loop_ = new (storage_) Loop(d);
    }
    ~FreshLoop() {
        loop_->~Loop();
        ASAN_POISON_MEMORY_REGION(storage_, sizeof storage_);
    }
    FreshLoop(const FreshLoop&) = delete;
    FreshLoop& operator=(const FreshLoop&) = delete;
    Loop* operator->() const { return loop_; }

private:
    alignas(Loop) static inline unsigned char storage_[sizeof(Loop)];
    Loop* loop_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // Bytes 0-3: the faults of the two programmers. Byte 4: the chip. Then steps: what
    // (low 2 bits) and an argument; a button press is followed by the three bytes of the
    // answer to its dialog, a setting by its (control, value) pairs.
    FreshLoop loop(data);
    Station& st = loop->station;
    st.panel.BitBtnFindCOM.Click();
    loop->later.RunAll();
    loop->Pump();
    // A larger chip makes every load walk and sum its whole capacity and every operation
    // move all of it: only the inputs the hash lets through take one.
    const fuzz::Rows rows = fuzz::RowsFor(data, size);
    fuzz::ChooseChip(st, loop->world, fuzz::RowOf(data[4], rows));
    long tickBudget = 3000; // a streamed transfer of a large chip need not finish
    for (size_t at = 5; at + 2 <= size; at += 2) {
        const uint8_t what = data[at];
        const uint8_t arg = data[at + 1];
        switch (what & 3) {
        case 0: // the operator presses a button, and answers the dialog it may open
            loop->world.chipRow = fuzz::RowOf(arg, rows);
            if (at + 5 <= size) {
                loop->world.modalAnswer.assign(data + at + 2, data + at + 5);
                at += 3;
            }
            st.Guarded([&] { loop->buttons[(what >> 2) % loop->buttons.size()]->Click(); });
            loop->world.modalAnswer.clear();
            break;
        case 1: // a setting
            at += fuzz::SetControls(st.panel, data + at + 2, size - at - 2, 1 + (what >> 2) % 4);
            break;
        case 2: // time passes
            for (int t = 0; t < arg + 1 && tickBudget > 0; ++t, --tickBudget)
                loop->Tick();
            break;
        case 3: // until the operation ends
            for (int t = 0; t < 1000 && tickBudget > 0; ++t, --tickBudget) {
                const bool running = st.channel1.Busy || st.channel2.Busy || st.channel1.Streaming ||
                                     st.channel2.Streaming || st.link.RawReadActive;
                if (!running) break;
                loop->Tick();
            }
            break;
        }
        loop->later.RunAll();
        loop->Pump();
    }
    return 0;
}
