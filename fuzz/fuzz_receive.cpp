// The receive path of both channels fed whatever a programmer might send: any bytes, cut
// into any chunks, on connected or unconnected channels, in raw-read mode or not, with
// an identification query open or not; hang-ups and receive errors between chunks; and
// chunks that arrive while a handler holds a modal box open, which must wait and follow
// in order without filling memory. The buffers must stay within their bounds and every
// frame must reach identification or the response check without a fault.

#include "app/station.h"
#include "core/errors.h"
#include "fuzz/fuzz_rig.h"
#include "link/codec.h"
#include "link/receive.h"
#include "link/requests.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

using namespace tqv;

using quiet::InertPort;

struct Chunk {
    InertPort* port;
    std::vector<uint8_t> bytes;
};

// Decodes and checks every frame, as the response handling does, and acts as a handler
// may, by the low nibble of the packet's first byte: 1 opens a modal box, whose event
// loop delivers the chunks waiting for it; 2 starts a streamed read (what follows the
// frame is chip data); 3 starts the channel afresh (empties its buffer); 4 ends the
// handler with an error.
struct Checking : ResponseDispatcher {
    LinkContext* ctx = nullptr;
    std::deque<Chunk> duringBox;
    void DispatchResponse(ProgrammerChannel& ch, const uint8_t* frame, size_t length) override {
        if (length > FrameBufferSize) std::abort();
        uint8_t copy[FrameBufferSize];
        std::copy(frame, frame + length, copy);
        size_t in = length, decoded = 0;
        if (DecodeFrame(copy, in, ch.PacketBuffer.data(), ch.PacketBuffer.size(), decoded) == DecodeOk)
            (void)CheckPacket(ch.PacketBuffer.data(), decoded);
        if (decoded == 0) return;
        switch (ch.PacketBuffer[0] & 15) {
        case 1:
            while (!duringBox.empty()) {
                Chunk c = std::move(duringBox.front());
                duringBox.pop_front();
                c.port->listener->OnReceiveData(c.bytes.data(), c.bytes.size());
            }
            break;
        case 2:
            ctx->link.RawReadActive = true;
            break;
        case 3:
            ch.RxCount = 0;
            break;
        case 4:
            throw CommandError("handler error");
        }
    }
};

struct World {
    fuzz::FuzzWorld quiet;
    InertPort port1, port2;
    Seams seams{quiet, quiet, quiet, quiet, quiet, port1, port2, quiet};
    Station station{Edition::English, seams};
    Checking checking;
    World() {
        station.linkCtx.responses = &checking;
        checking.ctx = &station.linkCtx;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One station for the whole run: making one per input would cost more than the input.
    // The receive path touches only the records the reset restores.
    static World* world = new World;
    Station& st = world->station;
    if (size < 2) return 0;
    fuzz::ResetStation(st);
    st.panel.ComboBoxCOM.items = {"port0", "port1"};
    st.panel.ComboBoxCOM.index = 1;
    world->checking.duringBox.clear();
    // Byte 0: which channels are connected, raw mode, the size of the raw read.
    const uint8_t mode = data[0];
    st.channel1.Connected = mode & 1;
    st.channel2.Connected = mode & 2;
    st.link.RawReadActive = mode & 4;
    st.link.RawReadCount = (mode & 8) ? DataBufferSize - 100 : 0;
    st.chip.SizeKiB = (mode >> 4) * 3;
    // Then steps: a step byte, and for data a length byte and its bytes. Step bits 0-1:
    // data now, data that arrives during the next modal box (bits 2-4 repeat both), a
    // hang-up, a receive error; bit 5: channel 2; bit 6: a query first; bit 7: long chunks.
    size_t at = 1;
    while (at + 1 < size) {
        const uint8_t step = data[at];
        const uint8_t l = data[at + 1];
        at += 2;
        InertPort& port = (step & 0x20) ? world->port2 : world->port1;
        if (step & 0x40) SendIdentifyQuery((step & 0x20) ? st.channel2 : st.channel1);
        size_t n = (step & 0x80) ? (static_cast<size_t>(l) + 1) * 16 : static_cast<size_t>(l) + 1;
        n = std::min(n, size - at);
        switch (step & 3) {
        case 0: {
            // Repeated into one chunk of up to 33 times its length, so that chunks larger
            // than the receive buffer arrive too.
            std::vector<uint8_t> chunk;
            for (int k = 0; k <= ((step >> 2) & 7) * 4; ++k)
                chunk.insert(chunk.end(), data + at, data + at + n);
            port.listener->OnReceiveData(chunk.data(), chunk.size());
            at += n;
            break;
        }
        case 1:
            for (int k = 0; k <= ((step >> 2) & 7) * 8; ++k)
                world->checking.duringBox.push_back({&port, std::vector<uint8_t>(data + at, data + at + n)});
            at += n;
            break;
        case 2:
            port.listener->OnRequestHangup();
            break;
        case 3:
            port.listener->OnReceiveError();
            break;
        }
        if (st.channel1.RxCount > RxBufferSize || st.channel2.RxCount > RxBufferSize) std::abort();
        if (st.panel.ComboBoxCOM.index >= static_cast<int>(st.panel.ComboBoxCOM.items.size())) std::abort();
    }
    return 0;
}
