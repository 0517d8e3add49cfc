#pragma once
// "tolvanqv-cli doctor": checks the set-up a programmer needs and prints each finding
// with its fix.

#include "cli/options.h"

namespace tqv::cli {

// Needs a QCoreApplication (it asks a programmer on each free port who it is). Exit
// status 0 only when a programmer can be used, else 3.
int RunDoctor(const Options& options);

} // namespace tqv::cli
