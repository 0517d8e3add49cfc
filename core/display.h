#pragma once
// Whether a window program has a display to open: Qt would abort without one, with
// advice to reinstall; the programs tell the operator instead. A platform chosen by the
// environment or by -platform is Qt's to judge.

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tqv {

inline bool DisplayNamed(int argc, char** argv) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return true;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    return false;
}

} // namespace tqv
