// Project files of any shape: whatever the bytes, the load must stop cleanly (a message,
// an error that ends the command, or a complete load) without a fault and without a
// store outside the image buffer; the chip-range report then runs on what was accepted.
// A load that does not complete must leave the station as it found it; one that does
// must save a file that loads back to the same job.

#include "app/project.h"
#include "app/station.h"
#include "core/errors.h"
#include "data/project_file.h"
#include "fuzz/fuzz_rig.h"
#include "tests/support/quiet_seams.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tqv;

struct World {
    quiet::QuietWorld quiet;
    quiet::InertPort port1, port2;
    Seams seams{quiet, quiet, quiet, quiet, quiet, port1, port2, quiet};
    Station station{Edition::English, seams};
    // The start-up state with no chip shown. The panel keeps what a load set (a control's
    // range, a handler that runs only on a change), so only a fresh world starts every
    // input alike and does what it did in the run that found it.
    void Reset() {
        station.InitRunState();
        station.panel.MCUNameEdit.text.clear();
        station.panel.InfoMemo.Clear();
    }
};

// What a project file carries, as a station holds it after the load.
struct Carried {
    std::vector<std::string> texts;
    std::vector<int> controls;
    std::vector<uint32_t> records;
    std::vector<uint8_t> status;
    bool operator==(const Carried&) const = default;
};

Carried CarriedBy(const Station& st) {
    const Panel& p = st.panel;
    const ChipProfile& c = st.chip;
    Carried k;
    k.texts = {p.MCUNameEdit.text, p.ProductEditX.text, p.SNEdit.text, p.GainEdit.text, p.AddrEdit.text};
    k.controls = {p.CheckBoxAut.checked, p.CheckBoxSN.checked,  p.ChkBoxPCSN.checked, p.SNOrderChk.checked,
                  p.ChkBoxStrSN.checked, p.ChkBoxNumb.checked,  p.SpinEditIn.value,   p.SpinEditOut.value,
                  p.SpinEditNumb.value,  p.RadioGroupSpd.index, p.RadioGpVolt.index};
    k.records = {c.SizeKiB,
                 c.PageSize,
                 c.ProfileReserved2,
                 c.EraseTime,
                 c.ChipSize,
                 c.ProfileReserved1,
                 c.FamilyCode,
                 c.VariantCode,
                 c.EepromProtect,
                 c.I2cAddrMode,
                 c.DeviceAddress,
                 c.IdByte1,
                 c.IdByte2,
                 st.config.SettingsReserved,
                 st.config.OptionFlags,
                 st.sums.ChipAcc16,
                 st.sums.ChipCrc16,
                 st.sums.ChipAcc32,
                 st.project.ProjectReserved1,
                 st.project.ProjectReserved2,
                 st.load.RangeStart,
                 st.load.RangeEnd,
                 st.load.DataLoaded,
                 st.load.ChipSelected};
    k.status.assign(c.StatusBytes.begin(), c.StatusBytes.end());
    return k;
}

// A directory for the saved projects where a save's sync costs nothing: memory if the
// system has it there.
const std::string& SaveDir() {
    static const std::string dir = [] {
        char name[] = "/dev/shm/tqv-fuzz-XXXXXX";
        if (mkdtemp(name)) return std::string(name);
        return fuzz::ScratchDir();
    }();
    return dir;
}

// What the program saves of a loaded project it must read back as it was: the station
// that loaded the input saves it, a second one loads the save, and both must then hold
// the same job, settings and data. A job that cannot be saved says so and ends there.
void SaveAndReload(Station& st) {
    const std::string path = SaveDir() + "/again.BNP";
    try {
        SaveProjectFile(st, path);
    } catch (const CommandError&) {
        return;
    }
    const auto again = std::make_unique<World>();
    again->Reset();
    Station& st2 = again->station;
    // What a load may leave as it was (an empty data path, a selection the group does not
    // have) starts as the first station has it.
    st2.panel.ProductEditX.text = st.panel.ProductEditX.text;
    st2.panel.RadioGroupSpd.index = st.panel.RadioGroupSpd.index;
    st2.panel.RadioGpVolt.index = st.panel.RadioGpVolt.index;
    bool reloaded = false;
    st2.Guarded([&] { reloaded = LoadProjectFile(st2, path); });
    const Carried saved = CarriedBy(st), back = CarriedBy(st2);
    if (!reloaded || !(back == saved)) {
        // The save lost or changed something: what differs, for the one who reads the crash.
        std::fprintf(stderr, "reloaded %d\n", reloaded);
        for (size_t i = 0; i < saved.texts.size(); ++i)
            if (saved.texts[i] != back.texts[i])
                std::fprintf(stderr, "text %zu: '%s' became '%s'\n", i, saved.texts[i].c_str(),
                             back.texts[i].c_str());
        for (size_t i = 0; i < saved.controls.size(); ++i)
            if (saved.controls[i] != back.controls[i])
                std::fprintf(stderr, "control %zu: %d became %d\n", i, saved.controls[i], back.controls[i]);
        for (size_t i = 0; i < saved.records.size(); ++i)
            if (saved.records[i] != back.records[i])
                std::fprintf(stderr, "record %zu: %X became %X\n", i, saved.records[i], back.records[i]);
        if (saved.status != back.status) std::fprintf(stderr, "status bytes differ\n");
        for (const std::string& line : st2.panel.InfoMemo.lines)
            std::fprintf(stderr, "  reload: %s\n", line.c_str());
        std::abort();
    }
    const uint64_t bytes = 2 * ProjectPairCount(st.load.RangeStart, st.load.RangeEnd);
    const size_t from = 2 * size_t{st.load.RangeStart};
    if (bytes > 0 && std::memcmp(st.buffer.data() + from, st2.buffer.data() + from, bytes) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh station per input (a fraction of a millisecond, its image being mapped).
    const auto world = std::make_unique<World>();
    Station& st = world->station;
    world->Reset();
    ProjectMemorySource source(data, size);
    ProjectReader in(source, "fuzz.BNP", Edition::English);
    const uint8_t family = st.chip.FamilyCode;
    const uint32_t chipSize = st.chip.ChipSize;
    const std::string sn = st.panel.SNEdit.text;
    const std::string product = st.panel.ProductEditX.text;
    bool loaded = false;
    // The report that follows a load walks and sums the chip's range: up to 130 MiB for a
    // large chip or a reversed range, a hundred ordinary inputs. It follows only the loads
    // whose range is a few MiB at most, and one in 256 of the others.
    st.Guarded([&] {
        loaded = LoadProject(st, in);
        constexpr uint32_t Cheap = 4u << 20;
        const bool cheap = st.load.RangeStart <= st.load.RangeEnd &&
                           st.load.RangeEnd - st.load.RangeStart < Cheap && st.chip.ChipCapacity <= Cheap;
        if (loaded && (cheap || fuzz::Rare(data, size))) ReportProjectLoad(st);
    });
    if (loaded) SaveAndReload(st);
    if (!loaded &&
        (st.chip.FamilyCode != family || st.chip.ChipSize != chipSize || st.panel.SNEdit.text != sn ||
         st.panel.ProductEditX.text != product || !st.panel.MCUNameEdit.text.empty() ||
         st.load.ChipSelected || st.load.DataLoaded || st.buffer[0] != 0xFF))
        std::abort(); // a refused file changed the station
    return 0;
}
