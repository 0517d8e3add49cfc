#pragma once
// The receive path of a programmer channel: bytes from the port are gathered in the
// channel's RxBuffer, cut into frames and handed to identification (a channel not yet
// connected) or to the response dispatcher (a connected one). Channel 1 also takes the
// unframed bytes of a streamed chip read straight into the image buffer.

#include "link/link_context.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tqv {

enum class FrameScan {
    None,     // no complete frame from p on
    Frame,    // a frame, both delimiters included, is in FrameBuffer
    Oversize, // a complete frame too long for FrameBuffer was skipped
};

// Looks for the next frame in RxBuffer[p..RxCount) and advances p past what it used.
FrameScan ExtractFrame(ProgrammerChannel& channel, size_t& p, size_t& frameLength);

// SPxComm1ReceiveData / SPxComm2ReceiveData.
void ReceiveData(LinkContext& ctx, ProgrammerChannel& channel, const uint8_t* data, size_t length);
// SPxComm1ReceiveError / SPxComm2ReceiveError: the operation keeps its state but is no
// longer supervised.
void ReceiveError(ProgrammerChannel& channel);
// SPxComm1RequestHangup / SPxComm2RequestHangup.
void RequestHangup(LinkContext& ctx, ProgrammerChannel& channel);

// Connects one port's events to its channel's receive path.
class ChannelListener : public SerialListener {
public:
    ChannelListener(LinkContext& ctx, ProgrammerChannel& channel) : ctx_(ctx), channel_(channel) {}
    void OnReceiveData(const uint8_t* data, size_t length) override;
    void OnReceiveError() override { ReceiveError(channel_); }
    void OnRequestHangup() override { RequestHangup(ctx_, channel_); }

private:
    LinkContext& ctx_;
    ProgrammerChannel& channel_;
    // A handler may open a modal box whose event loop delivers the next chunk of the same
    // port while this one is still being cut; such chunks wait here and follow in order.
    // A queue that drops from the front as cheaply as it adds at the back: a programmer
    // that sends many small chunks meanwhile must not make each one cost the whole queue.
    bool receiving_ = false;
    static constexpr size_t MaxPendingBytes = 4 * RxBufferSize;
    std::deque<std::vector<uint8_t>> pending_;
    size_t pendingBytes_ = 0;
};

} // namespace tqv
