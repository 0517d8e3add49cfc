#pragma once
// One run of tolvanqv-cli: a Station driven as the operator drives the windows, on a
// Qt Core event loop, until the command's operation has ended on every channel.

#include "cli/options.h"

namespace tqv::cli {

// Runs an operation command, list or watch; a QCoreApplication must exist. sigFd: a
// signalfd that becomes readable on SIGINT/SIGTERM, or -1. Returns the exit status.
int RunSession(const Options& options, int sigFd);

// "chips [PATTERN]": the matching catalogue rows on standard output.
int ListChips(const Options& options);

} // namespace tqv::cli
