#include "core/controls.h"

namespace tqv {

Control::Control(ControlSet* owner, const char* n, ControlKind k) : name(n), kind(k) {
    owner->controls_.push_back(this);
}

Control* ControlSet::Find(std::string_view n) const {
    for (Control* c : controls_)
        if (n == c->name) return c;
    return nullptr;
}

} // namespace tqv
