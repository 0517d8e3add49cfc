#include "link/receive.h"

#include "core/errors.h"
#include "core/format.h"
#include "link/discovery.h"
#include "link/operation_table.h"
#include "link/reporting.h"

#include <algorithm>
#include <cstring>

namespace tqv {

namespace {

constexpr uint8_t FrameEnd = 0xC0;

// Appends a chunk to RxBuffer. When unframed data would overflow it the oldest bytes go:
// the newest bytes are the ones that may still close a frame.
void AppendToRxBuffer(ProgrammerChannel& ch, const uint8_t* data, size_t length) {
    if (length >= RxBufferSize) {
        std::memcpy(ch.RxBuffer.data(), data + (length - RxBufferSize), RxBufferSize);
        ch.RxCount = static_cast<uint16_t>(RxBufferSize);
        return;
    }
    size_t count = ch.RxCount;
    if (count + length > RxBufferSize) {
        const size_t drop = count + length - RxBufferSize;
        std::memmove(ch.RxBuffer.data(), ch.RxBuffer.data() + drop, count - drop);
        count -= drop;
    }
    std::memcpy(ch.RxBuffer.data() + count, data, length);
    ch.RxCount = static_cast<uint16_t>(count + length);
}

void RawReadProgress(LinkContext& ctx, ProgrammerChannel& ch) {
    ctx.env.panel.EditRD.SetText(Fmt("0x%0.8x", ctx.link.RawReadCount));
    const uint32_t expected = ch.Setup.Chip.SizeKiB * 1024u;
    if (ctx.link.RawReadCount < expected) {
        if (ch.Gauge) ch.Gauge->progress = static_cast<int>(ctx.link.RawReadCount / 1024u);
        return;
    }
    ch.TimeoutTicks = NotSupervised;
    ctx.link.RawReadActive = false;
    ctx.load.DataLoaded = true;
    if (ch.Gauge) ch.Gauge->progress = ch.Gauge->maximum;
    ctx.env.log.WriteInfo(ctx.env.T(msg::RawReadDone));
    DataRecords d = ctx.Data();
    ReportReadData(d, ch.Setup.ReadSize);
    EndJob(ctx, ch, false, {Cause::None, std::nullopt, ctx.env.T(msg::RawReadDone), false});
}

void RawReadChunk(LinkContext& ctx, ProgrammerChannel& ch, const uint8_t* data, size_t length) {
    ch.TimeoutTicks = RawReadSilenceTicks;
    const uint32_t at = ctx.link.RawReadCount;
    if (at < DataBufferSize) { // a programmer that sends more than the buffer holds loses the rest
        const size_t room = DataBufferSize - at;
        std::memcpy(ctx.buffer.data() + at, data, std::min(room, length));
    }
    const uint64_t count = static_cast<uint64_t>(at) + length;
    ctx.link.RawReadCount = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
    RawReadProgress(ctx, ch);
}

} // namespace

FrameScan ExtractFrame(ProgrammerChannel& ch, size_t& p, size_t& frameLength) {
    const size_t n = ch.RxCount;
    const uint8_t* rx = ch.RxBuffer.data();
    frameLength = 0;
    // Hunt for a start delimiter that is not followed by another one (an empty frame).
    for (;;) {
        const void* start = p < n ? std::memchr(rx + p, FrameEnd, n - p) : nullptr;
        if (!start) {
            p = n;
            return FrameScan::None;
        }
        p = static_cast<size_t>(static_cast<const uint8_t*>(start) - rx) + 1;
        if (p < n && rx[p] == FrameEnd) continue;
        break;
    }
    // Collect through the end delimiter.
    const void* end = p < n ? std::memchr(rx + p, FrameEnd, n - p) : nullptr;
    if (!end) {
        p = n;
        return FrameScan::None;
    }
    const size_t from = p - 1;
    p = static_cast<size_t>(static_cast<const uint8_t*>(end) - rx) + 1;
    frameLength = p - from;
    if (frameLength > FrameBufferSize) return FrameScan::Oversize;
    std::memcpy(ch.FrameBuffer.data(), rx + from, frameLength);
    return FrameScan::Frame;
}

void ReceiveData(LinkContext& ctx, ProgrammerChannel& ch, const uint8_t* data, size_t length) {
    if (length == 0) return;
    if (ch.Number == 1 && ctx.link.RawReadActive) {
        RawReadChunk(ctx, ch, data, length);
        return;
    }
    ch.TimeoutTicks = AnswerSilenceTicks;
    AppendToRxBuffer(ch, data, length);

    size_t p = 0;
    size_t keep = 0; // just behind the last frame taken out
    for (;;) {
        size_t frameLength = 0;
        const FrameScan scan = ExtractFrame(ch, p, frameLength);
        if (scan == FrameScan::None) break;
        keep = p;
        if (scan == FrameScan::Oversize) continue;
        if (!ch.Connected) {
            IdentifyReply(ctx, ch, frameLength);
        } else if (ctx.responses) {
            ctx.responses->DispatchResponse(ch, ch.FrameBuffer.data(), frameLength);
        }
        if (ch.RxCount < p) { // a handler started afresh and emptied the buffer
            keep = ch.RxCount;
            break;
        }
        if (ch.Number == 1 && ctx.link.RawReadActive) {
            // The acknowledgement of a streamed read and the first raw bytes may share
            // one read: what follows the frame is chip data already.
            const size_t rawFrom = p;
            const size_t rawCount = ch.RxCount - rawFrom;
            ch.RxCount = 0;
            if (rawCount > 0) {
                uint8_t raw[RxBufferSize];
                std::memcpy(raw, ch.RxBuffer.data() + rawFrom, rawCount);
                RawReadChunk(ctx, ch, raw, rawCount);
            }
            return;
        }
    }
    const size_t rest = ch.RxCount - keep;
    if (rest > 0 && keep > 0) std::memmove(ch.RxBuffer.data(), ch.RxBuffer.data() + keep, rest);
    ch.RxCount = static_cast<uint16_t>(rest);
}

void ReceiveError(ProgrammerChannel& ch) {
    ch.Busy = false;
}

void RequestHangup(LinkContext& ctx, ProgrammerChannel& ch) {
    if (ch.Port && ch.Port->IsOpen()) ch.Port->Close();
    const bool wasConnected = ch.Connected;
    ch.Connected = false;
    // The count is the programmers at work, which the serial-number step is made of: a
    // programmer that comes back is counted again when it is identified.
    // (One connected by its firmware upgrade was never counted.)
    if (wasConnected && !ch.Identification.empty() && ctx.link.DevicesFound > 0) --ctx.link.DevicesFound;
    ch.QueryOpen = false;
    // Nothing more will come from this port: what it was doing ends now, not when the
    // silence runs out, and says where the programmer went.
    const std::string line = Fmt(ctx.env.T(msg::ProgrammerDisconnected), ch.Number, ch.PortName.c_str());
    const bool rawRead = ch.Number == 1 && ctx.link.RawReadActive;
    if (ch.Busy || ch.Streaming || rawRead || ch.StateCode != StIdle) {
        ctx.env.log.WriteInfoC(ch.Number, line);
        ch.Streaming = false;
        const Ending why{Cause::Disconnect, std::nullopt, line, false};
        if (rawRead) {
            ctx.link.RawReadActive = false;
            ch.TimeoutTicks = NotSupervised;
            ctx.GaugeOf(ch).color = GaugeColor::Red;
            EndJob(ctx, ch, true, why);
        } else {
            FinishOperation(ctx, ch, true, why);
        }
    } else if (wasConnected) {
        ctx.env.log.WriteInfoC(ch.Number, line);
    }
    if (!ch.Identification.empty() && ch.Number == 1)
        ctx.env.panel.InfoPanel.caption = ctx.env.T(msg::DevicePanelStart);
    ch.Identification.clear();
    if (ch.Gauge) ch.Gauge->enabled = false;
    Combo& list = ctx.env.panel.ComboBoxCOM;
    if (!list.items.empty()) {
        list.items.erase(list.items.begin());
        list.index = list.index > 0 ? list.index - 1 : -1;
    }
    if (list.items.empty()) list.text = ctx.env.T(msg::PleaseSelectComAfterHangup);
}

void ChannelListener::OnReceiveData(const uint8_t* data, size_t length) {
    if (receiving_) {
        // A programmer that keeps talking while a box stays open must not fill memory:
        // like RxBuffer, the queue keeps the newest bytes.
        pending_.emplace_back(data, data + length);
        pendingBytes_ += length;
        while (pendingBytes_ > MaxPendingBytes && pending_.size() > 1) {
            pendingBytes_ -= pending_.front().size();
            pending_.pop_front();
        }
        return;
    }
    struct Busy {
        bool& flag;
        ~Busy() { flag = false; }
    } busy{receiving_};
    receiving_ = true;
    // The port's event is the handler boundary here: what ends a handler is shown and
    // the next chunk is taken as usual.
    auto deliver = [this](const uint8_t* d, size_t n) {
        try {
            ReceiveData(ctx_, channel_, d, n);
        } catch (const CommandError& e) {
            ctx_.env.Error(e.what());
        }
    };
    deliver(data, length);
    while (!pending_.empty()) {
        std::vector<uint8_t> next = std::move(pending_.front());
        pending_.pop_front();
        pendingBytes_ -= next.size();
        deliver(next.data(), next.size());
    }
}

} // namespace tqv
