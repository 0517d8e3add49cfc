#pragma once
#include "core/edition.h"

namespace tqv {

// The status of a window edition started without a display: a usage error, as for a
// command line the program cannot act on.
inline constexpr int NoDisplayExitStatus = 2;

// Creates the eight windows, runs the event loop and returns the exit code.
int RunApplication(int argc, char** argv, Edition edition);

} // namespace tqv
