// The list of ports in TOLVANQV_PORTS, whatever the environment holds: every path is a
// non-empty piece of the text without a colon, in order, and together they are the text
// with its empty entries left out.
#include "core/port_list.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The environment cannot hold a zero byte: the text ends at the first.
    std::string_view listed(reinterpret_cast<const char*>(data), size);
    listed = listed.substr(0, listed.find('\0'));
    const auto ports = tqv::ParsePortList(listed);
    std::string joined;
    for (const std::string& port : ports) {
        if (port.empty() || port.find(':') != std::string::npos) std::abort();
        joined += port + ":";
    }
    std::string expected;
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i] != ':' || (i + 1 < listed.size() && listed[i + 1] != ':' && !expected.empty()))
            expected += listed[i];
    if (!expected.empty()) expected += ':';
    if (joined != expected) std::abort();
    return 0;
}
