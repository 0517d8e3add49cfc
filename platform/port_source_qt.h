#pragma once
#include "core/seams.h"
#include "platform/port_check.h"

#include <chrono>
#include <optional>

namespace tqv {

// Where programmers may be attached: the device paths listed in TOLVANQV_PORTS
// (colon-separated, in that order) when it is set, which is how simulated programmers
// on pseudo-terminals are attached; otherwise the USB serial ports of the system (those
// with a USB vendor id), sorted by port name.
class QtPortSource : public PortSource {
public:
    std::vector<std::string> ListCandidates() override;
    // Opens the port for reading and writing, exclusively, and closes it again. A port
    // another process has open is not free even where the system would let us in too
    // (root passes a holder's exclusive mark): two programs on one line garble both.
    bool TestOpen(const std::string& name) override;
    PortTrouble Diagnose(const std::string& name) override;
    // A character device at the path (a listed link is followed).
    bool Present(const std::string& name) override;
    // The USB serial number of the port's adapter, when it has one.
    std::string StableKey(const std::string& name) override;

private:
    // The other processes' open files, looked at once for the ports tested together: a
    // listing tests its ports within milliseconds, and a look older than this is taken
    // again.
    static constexpr std::chrono::milliseconds OpenDevicesFresh{500};
    std::optional<OpenDevices> openDevices_;
    std::chrono::steady_clock::time_point openDevicesTaken_;
};

} // namespace tqv
