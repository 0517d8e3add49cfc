#pragma once

namespace tqv {

class Station;

// Hooks the ports to the receive path and wires the connection box and the
// serial-number controls.
void WireLinkCommands(Station& st);

} // namespace tqv
