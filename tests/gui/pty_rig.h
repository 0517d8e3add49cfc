#pragma once
// The whole program against tolvanqv-sim on pseudo-terminals: the simulator as a child
// process, and the program's model and windows around a Station whose ports are the
// real Qt serial ports. Every other seam is a fake, so message boxes and dialogs are
// recorded and scripted instead of waiting for an operator; the main window's own
// timers run the supervision while the test waits in the event loop.

#include "app/station.h"
#include "chips/chip_catalogue.h"
#include "data/data_reports.h"
#include "gui/program.h"
#include "platform/port_source_qt.h"
#include "platform/serial_port_qt.h"
#include "sim_process.h"
#include "support/catalogue_chooser.h"
#include "support/fakes.h"

#include <QtTest>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tqv::pty {

// The seams of a station on the real Qt serial ports, the port list and the scheduler;
// the operator's side is faked. Outlives the station made on it.
struct PtySeams {
    test::FixedClock clock;
    test::SeededRandom random;
    test::RecordingUi ui;
    test::ScriptedFileDialogs files;
    test::ScriptedDialogs dialogs;
    QtSerialPort port1, port2;
    QtPortSource ports;
    QtScheduler scheduler;
    Seams seams{ui, clock, random, files, dialogs, port1, port2, ports};

    PtySeams() { seams.scheduler = &scheduler; }
    PtySeams(const PtySeams&) = delete;
    PtySeams& operator=(const PtySeams&) = delete;
};

struct PtyRig : PtySeams {
    test::RowChooser chooser;
    SimProcess sim;
    // Each rig is a station of its own: its records, and the count of its jobs' serial
    // numbers, start empty and are gone with it.
    QTemporaryDir records;
    std::unique_ptr<Program> program;

    PtyRig() {
        qputenv("TOLVANQV_RECORDS_DB", records.filePath("records.sqlite").toLocal8Bit());
        program = std::make_unique<Program>(Edition::English, seams);
        St().chipChooser = &chooser;
        // Read chip asks for the size on flash chips: the whole chip, as an operator
        // who wants to compare it would answer.
        dialogs.script = [this](ControlSet& window) {
            if (&window == &St().rdSet) {
                St().rdSet.RadioBtnRCP.SetChecked(true);
                St().rdSet.BitBtn1.Click();
            }
        };
    }
    ~PtyRig() {
        program.reset(); // closes the ports before the simulator goes
        qunsetenv("TOLVANQV_PORTS");
    }

    // Starts the simulator with these arguments, then the program on its ports, and
    // waits for the start-up's own search to find both programmers.
    bool Connect(const QStringList& simArgs) {
        const QStringList paths = sim.Start(simArgs);
        if (paths.size() != 2) return false;
        qputenv("TOLVANQV_PORTS", paths.join(':').toLocal8Bit());
        program->Start();
        QElapsedTimer t;
        t.start();
        while (St().link.DevicesFound < 2 && t.elapsed() < 10000)
            QTest::qWait(20);
        return St().channel1.Connected && St().channel2.Connected;
    }

    Station& St() { return program->St(); }
    const std::vector<std::string>& Lines() { return St().panel.InfoMemo.lines; }
    int Count(const std::string& text) {
        int n = 0;
        for (const std::string& l : Lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    bool Idle() {
        Station& st = St();
        for (const ProgrammerChannel* ch : {&st.channel1, &st.channel2})
            if (ch->Busy || ch->Streaming) return false;
        return !st.link.RawReadActive;
    }
    bool Choose(const std::string& caption) {
        const std::optional<int> row = test::FindCatalogueRow(caption);
        if (!row) return false;
        chooser.answers.push_back(*row);
        St().panel.DevButton.Click();
        return St().load.ChipSelected;
    }
    // An image of the chip's whole working size, as a file load leaves it: range, file
    // size, sums and the loaded flag. Returns the bytes, for comparing what comes back.
    std::vector<uint8_t> LoadRandomImage(uint32_t seed) {
        Station& st = St();
        std::mt19937 gen(seed);
        std::vector<uint8_t> image(st.chip.ChipSize);
        for (auto& b : image)
            b = static_cast<uint8_t>(gen());
        std::copy(image.begin(), image.end(), st.buffer.data());
        st.load.RangeStart = 0;
        st.load.RangeEnd = st.chip.ChipSize - 1;
        st.load.FileDataSize = st.chip.ChipSize; // the read report sums this length
        st.load.DataLoaded = true;
        DataRecords d = st.Data();
        ReportChipRange(d);
        return image;
    }
    // Something the readback must overwrite: nothing of the image may survive in the
    // buffer by accident.
    void ForgetImage() {
        St().buffer.Erase();
        St().load.DataLoaded = false;
    }
};

} // namespace tqv::pty
