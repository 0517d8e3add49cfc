#include "core/port_list.h"

namespace tqv {

std::vector<std::string> ParsePortList(std::string_view listed) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= listed.size()) {
        size_t to = listed.find(':', from);
        if (to == std::string_view::npos) to = listed.size();
        if (to > from) out.emplace_back(listed.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

} // namespace tqv
