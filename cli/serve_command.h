#pragma once
// "serve": the line's live page, read from the records, until Ctrl-C or SIGTERM.

#include "cli/options.h"

namespace tqv::cli {

// Runs on the application's event loop; sigFd, when not -1, reads the stop signals.
// Returns the exit status.
int RunServe(const Options& o, int sigFd);

} // namespace tqv::cli
