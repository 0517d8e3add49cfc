#pragma once
// Finding the programmers: the list of candidate ports and the judgement of each
// identification reply.

#include "link/link_context.h"

#include <cstddef>
#include <functional>
#include <string>

namespace tqv {

inline constexpr const char* LongIdent = "TolvanQV-Zeza";
inline constexpr const char* ShortIdent = "TolvanQV";

// Fills ComboBoxCOM with the candidate ports that can be opened, in the source's order.
// Each port left out is told to report, with the reason and what to do, when given.
using PortReport = std::function<void(const std::string& port, const std::string& line)>;
void BuildPortList(Combo& list, PortSource& ports, Edition edition, const PortReport& report = {});

// The reply text's version: from the "V" of its first " V" to the end, at most 31
// characters; empty without a " V".
std::string DeviceVersion(const std::string& replyText);

// Whether the programmer's version is older than the image's: compared over the device
// version's length (at least one character), a text's end below every character.
bool DeviceVersionLower(const std::string& device, const std::string& image);

// The identification handler: the frame of frameLength bytes is in the channel's
// FrameBuffer and arrived while the channel was not connected.
void IdentifyReply(LinkContext& ctx, ProgrammerChannel& channel, size_t frameLength);

} // namespace tqv
