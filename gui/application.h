#pragma once
#include "core/edition.h"

namespace tqv {

// Creates the eight windows, runs the event loop and returns the exit code.
int RunApplication(int argc, char** argv, Edition edition);

} // namespace tqv
