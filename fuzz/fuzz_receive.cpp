// The receive path of both channels fed whatever a programmer might send: any bytes, cut
// into any chunks, on connected or unconnected channels, in raw-read mode or not. The
// buffers must stay within their bounds and every frame must reach identification or
// the response check without a fault.

#include "app/station.h"
#include "link/codec.h"
#include "link/receive.h"
#include "tests/support/quiet_seams.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace tqv;

using quiet::InertPort;
using quiet::QuietWorld;

// Decodes and checks every frame, as the response handling does.
struct Checking : ResponseDispatcher {
    void DispatchResponse(ProgrammerChannel& ch, const uint8_t* frame, size_t length) override {
        if (length > FrameBufferSize) std::abort();
        uint8_t copy[FrameBufferSize];
        std::copy(frame, frame + length, copy);
        size_t in = length, decoded = 0;
        if (DecodeFrame(copy, in, ch.PacketBuffer.data(), ch.PacketBuffer.size(), decoded) == DecodeOk)
            (void)CheckPacket(ch.PacketBuffer.data(), decoded);
    }
};

struct World {
    QuietWorld quiet;
    InertPort port1, port2;
    Seams seams{quiet, quiet, quiet, quiet, quiet, port1, port2, quiet};
    Station station{Edition::English, seams};
    Checking checking;
    World() {
        station.linkCtx.responses = &checking;
    }
    // Back to the start-up state, so that an input does what it did in the run that found
    // it: the records, both channels and the erased image as at start, and an empty
    // information pane (it would otherwise grow for the whole run).
    void Reset() {
        station.InitRunState();
        station.panel.InfoMemo.Clear();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One station for the whole run: making one per input would cost more than the input.
    static World* world = new World;
    Station& st = world->station;
    if (size < 2) return 0;
    world->Reset();
    // Byte 0: which channels are connected, raw mode, the size of the raw read.
    const uint8_t mode = data[0];
    st.channel1.Connected = mode & 1;
    st.channel2.Connected = mode & 2;
    st.link.RawReadActive = mode & 4;
    st.link.RawReadCount = (mode & 8) ? DataBufferSize - 100 : 0;
    st.chip.SizeKiB = (mode >> 4) * 3;
    // Then chunks: a length byte (chunk of 1..256 bytes, or up to 2048 when bit 7 is set)
    // and its bytes, alternating channels by the length's low bit.
    size_t at = 1;
    while (at < size) {
        const uint8_t l = data[at++];
        size_t n = (l & 0x80) ? (static_cast<size_t>(l & 0x7F) + 1) * 16 : static_cast<size_t>(l) + 1;
        n = std::min(n, size - at);
        InertPort& port = (l & 1) ? world->port2 : world->port1;
        port.listener->OnReceiveData(data + at, n);
        at += n;
        if (st.channel1.RxCount > RxBufferSize || st.channel2.RxCount > RxBufferSize) std::abort();
    }
    return 0;
}
