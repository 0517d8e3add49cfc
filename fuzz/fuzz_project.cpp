// Project files of any shape: whatever the bytes, the load must stop cleanly (a message,
// an error that ends the command, or a complete load) without a fault and without a
// store outside the image buffer; the chip-range report then runs on what was accepted.
// A load that does not complete must leave the station as it found it.

#include "app/project.h"
#include "app/station.h"
#include "core/errors.h"
#include "data/project_file.h"
#include "fuzz/fuzz_rig.h"
#include "tests/support/quiet_seams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace tqv;

struct World {
    quiet::QuietWorld quiet;
    quiet::InertPort port1, port2;
    Seams seams{quiet, quiet, quiet, quiet, quiet, port1, port2, quiet};
    Station station{Edition::English, seams};
    // Every input starts from the start-up state with no chip shown, so it does what it
    // did in the run that found it.
    void Reset() {
        station.InitRunState();
        station.panel.MCUNameEdit.text.clear();
        station.panel.InfoMemo.Clear();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One station for the whole run: making one per input would cost more than the input.
    static World* world = new World;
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
    if (!loaded &&
        (st.chip.FamilyCode != family || st.chip.ChipSize != chipSize || st.panel.SNEdit.text != sn ||
         st.panel.ProductEditX.text != product || !st.panel.MCUNameEdit.text.empty() ||
         st.load.ChipSelected || st.load.DataLoaded || st.buffer[0] != 0xFF))
        std::abort(); // a refused file changed the station
    return 0;
}
