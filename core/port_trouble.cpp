#include "core/port_trouble.h"

#include "core/format.h"
#include "core/texts.h"

namespace tqv {

std::string PortTroubleText(const std::string& port, const PortTrouble& t, Edition e) {
    const char* p = port.c_str();
    switch (t.fault) {
    case PortFault::Missing:
        return Fmt(msg::PortMissing(e), p);
    case PortFault::NotSerial:
        return Fmt(msg::PortNotSerial(e), p);
    case PortFault::PermissionDenied:
        return Fmt(msg::PortPermissionDenied(e), p);
    case PortFault::Busy:
        if (t.holderPid > 0)
            return Fmt(msg::PortHeldBy(e), p, t.holderName.empty() ? "?" : t.holderName.c_str(), t.holderPid);
        return Fmt(msg::PortHeld(e), p, p);
    case PortFault::Unknown:
        break;
    }
    return Fmt(msg::PortUnusable(e), p, t.detail.empty() ? "?" : t.detail.c_str());
}

} // namespace tqv
