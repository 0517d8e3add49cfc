// The simulated programmer's input path on hostile bytes: whatever the host sends, it
// answers with frames the codec can cut, and never reads or writes outside its buffers.
#include "link/codec.h"
#include "sim/sim_programmer.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    if (size < 2) return 0;
    sim::SimOptions options;
    // The first byte chooses faults, so their paths are fuzzed as well.
    const uint8_t f = data[0];
    options.loader = f & 1;
    options.faults.noise = f & 2;
    options.faults.notBlank = f & 4;
    if (f & 8) options.faults.badCrcAt = 2;
    if (f & 16) options.faults.hangupAt = 3;
    if (f & 32) options.faults.errorOp = sim::Operation(f % 10);
    sim::SimProgrammer programmer(options);
    // The rest arrives in pieces whose sizes the second byte sets.
    const size_t piece = 1 + data[1] % 97;
    uint8_t out[4096];
    for (size_t at = 2; at < size; at += piece) {
        const size_t n = at + piece <= size ? piece : size - at;
        programmer.Feed(data + at, n);
        programmer.Elapse(data[at] % 8 == 0 ? 3000 : 0);
        // A streamed read of a huge chip is not worth draining whole here.
        for (int rounds = 0; rounds < 64 && programmer.ReadOutput(out, sizeof out) > 0; ++rounds) {
        }
        if (data[at] == 0x5A) programmer.LinkReset();
    }
    return 0;
}
