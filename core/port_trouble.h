#pragma once
// Why a candidate port cannot be used, and the line that tells the operator what to do
// about it. A port left out without a word looks like a missing programmer, which sends
// people to the wrong fix.

#include "core/edition.h"

#include <string>

namespace tqv {

enum class PortFault {
    Unknown,          // the open failed for a reason the system did not name
    Missing,          // no such device (unplugged, or a stale name)
    NotSerial,        // the path exists but is no serial device
    PermissionDenied, // this user may not open it
    Busy,             // another program holds it
};

struct PortTrouble {
    PortFault fault = PortFault::Unknown;
    // Busy: the holder, where the system tells (a process name and id).
    std::string holderName;
    int holderPid = 0;
    // Unknown: the system's own words.
    std::string detail;
};

// One line naming the port, the reason and what to do, in the edition's language.
std::string PortTroubleText(const std::string& port, const PortTrouble& trouble, Edition edition);

} // namespace tqv
