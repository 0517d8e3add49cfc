/*
 * Links each control to the set that owns it, looks controls up by name, and trims a memo that has
 * reached its bound.
 */
#include "core/controls.h"

#include <algorithm>

namespace tqv {

Control::Control(ControlSet* owner, const char* n, ControlKind k) : name(n), kind(k) {
    owner->controls_.push_back(this);
}

Control* ControlSet::Find(std::string_view n) const {
    for (Control* c : controls_)
        if (n == c->name) return c;
    return nullptr;
}

void Memo::DropOldest() {
    // The marker line, once there, stays in front; the first round makes room for it.
    const size_t marker = dropped > 0 ? 1 : 0;
    // With a bound of 80, the first round drops 11 lines and adds the marker, leaving 70; later
    // rounds drop 10 and leave 70 too.
    size_t n = std::max<size_t>(1, maxLines / 8) + (1 - marker);
    n = std::min(n, lines.size() - marker);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(marker),
                lines.begin() + static_cast<std::ptrdiff_t>(marker + n));
    dropped += n;
    std::string text = droppedText;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(dropped));
    if (marker)
        lines.front() = std::move(text);
    else
        lines.insert(lines.begin(), std::move(text));
}

} // namespace tqv
