#pragma once
// Everything a connected programmer answers ends up here: progress packets go to the
// progress reporting, responses to the handler of the state the channel awaits. The
// handlers drive the multi-step operations: next block, next request, data into the
// image, the end of the operation.

#include "link/link_context.h"

#include <cstddef>
#include <cstdint>

namespace tqv {

void DispatchResponse(LinkContext& ctx, ProgrammerChannel& channel, const uint8_t* frame, size_t length);

// The handlers, each with the response status (0 or 6, any status for a blank check).
void OnConfigAck(LinkContext& ctx, ProgrammerChannel& channel);
void OnDownloadBlockAck(LinkContext& ctx, ProgrammerChannel& channel);
void OnStreamBlockAck(LinkContext& ctx, ProgrammerChannel& channel);
void OnBlankCheckResult(LinkContext& ctx, ProgrammerChannel& channel, uint8_t status);
void OnEraseDone(LinkContext& ctx, ProgrammerChannel& channel);
void OnProgramBlockAck(LinkContext& ctx, ProgrammerChannel& channel);
void OnStreamProgramAck(LinkContext& ctx, ProgrammerChannel& channel);
void OnVerifyDone(LinkContext& ctx, ProgrammerChannel& channel);
void OnReadIdResult(LinkContext& ctx, ProgrammerChannel& channel);
void OnStreamReadAck(LinkContext& ctx, ProgrammerChannel& channel);
void OnReadBlock(LinkContext& ctx, ProgrammerChannel& channel);
void OnWriteAddressDone(LinkContext& ctx, ProgrammerChannel& channel);
// Timer2 sent the last chunk of a streamed programming.
void FinishStreamProgram(LinkContext& ctx, ProgrammerChannel& channel);

// The program's own dispatcher: the response handling above.
class ResponseHandling : public ResponseDispatcher {
public:
    explicit ResponseHandling(LinkContext& ctx) : ctx_(ctx) {}
    void DispatchResponse(ProgrammerChannel& channel, const uint8_t* frame, size_t length) override {
        tqv::DispatchResponse(ctx_, channel, frame, length);
    }

private:
    LinkContext& ctx_;
};

} // namespace tqv
