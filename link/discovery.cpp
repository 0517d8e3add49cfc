#include "link/discovery.h"

#include "core/format.h"
#include "link/codec.h"
#include "link/operation_table.h"

#include <algorithm>
#include <array>

namespace tqv {

void BuildPortList(Combo& list, PortSource& ports, Edition edition, const PortReport& report) {
    for (const std::string& name : ports.ListCandidates()) {
        if (ports.TestOpen(name))
            list.items.push_back(name);
        else if (report)
            report(name, PortTroubleText(name, ports.Diagnose(name), edition));
    }
    if (list.items.empty()) {
        list.index = -1;
        list.text = msg::NoDeviceAvalible(edition);
    } else {
        list.Select(static_cast<int>(list.items.size()) - 1);
    }
}

std::string DeviceVersion(const std::string& text) {
    const size_t at = text.find(" V");
    if (at == std::string::npos) return {};
    return text.substr(at + 1, 31);
}

bool DeviceVersionLower(const std::string& device, const std::string& image) {
    const size_t n = std::max<size_t>(1, device.size());
    for (size_t i = 0; i < n; ++i) {
        // -1 stands for the end of a text, below every character.
        const int a = i < device.size() ? static_cast<unsigned char>(device[i]) : -1;
        const int b = i < image.size() ? static_cast<unsigned char>(image[i]) : -1;
        if (a != b) return a < b;
    }
    return false;
}

void IdentifyReply(LinkContext& ctx, ProgrammerChannel& ch, size_t frameLength) {
    std::array<uint8_t, FrameBufferSize> frame;
    std::copy_n(ch.FrameBuffer.begin(), frameLength, frame.begin());
    size_t inputLength = frameLength;
    size_t decoded = 0;
    if (DecodeFrame(frame.data(), inputLength, ch.PacketBuffer.data(), ch.PacketBuffer.size(), decoded) !=
        DecodeOk)
        return;
    // A device that keeps sending would otherwise write a line for every frame. Noise
    // that does not decode leaves the query open for the real reply.
    if (!ch.QueryOpen) return;
    ch.QueryOpen = false;

    FirmwareUpgrader* firmware = ctx.firmware;
    std::string text = LongIdent;
    if (MatchIdentText(ch.PacketBuffer.data(), decoded, text, 24) == 0) {
        const std::string image = firmware ? firmware->VersionText() : std::string();
        if (DeviceVersionLower(DeviceVersion(text), image)) {
            firmware->StartFirmwareUpgrade(ch); // an image version exists only with an upgrader
            return;
        }
        ch.Connected = true;
        ch.Identification = text;
        // A programmer identified anew may have been given any job meanwhile.
        ch.DownloadedJob.clear();
        ++ctx.link.DevicesFound;
        ch.StateCode = StIdle;
        ch.TimeoutTicks = RequestAnswerTicks;
        if (ch.Gauge) ch.Gauge->enabled = true;
        if (ch.Number == 1) ctx.env.panel.InfoPanel.caption = text;
        ctx.env.log.WriteInfoC(ch.Number, Fmt(ctx.env.T(msg::FindDevice), text.c_str()));
        return;
    }
    std::string shortText = ShortIdent;
    if (MatchIdentText(ch.PacketBuffer.data(), decoded, shortText, 24) == 0) {
        if (firmware) firmware->StartFirmwareUpgrade(ch);
        return;
    }
    ch.Connected = false;
    ctx.env.log.WriteInfoC(ch.Number, ctx.env.T(msg::NoDeviceFound));
}

} // namespace tqv
