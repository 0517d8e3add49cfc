#pragma once
// The list of device paths in TOLVANQV_PORTS: colon-separated, in the order given.

#include <string>
#include <string_view>
#include <vector>

namespace tqv {

// The paths of a colon-separated list, in order; empty entries (a leading, trailing or
// doubled colon) are left out, so "" names no port.
std::vector<std::string> ParsePortList(std::string_view listed);

} // namespace tqv
