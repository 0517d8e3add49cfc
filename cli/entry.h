#pragma once
// What tolvanqv-cli and tolvanqv-serve (its "serve" command) do alike at their start.

#include "cli/options.h"

#include <optional>

namespace tqv::cli {

// The options of the command line, or empty after telling standard error what is wrong
// with it (the caller then ends with status 2).
std::optional<Options> ParseCommandLine(int argc, char** argv);

// Ctrl-C and SIGTERM as a file the event loop reads (signalfd), so a run or the page's
// server ends the way it always does: ports closed, log written. Blocks SIGINT and
// SIGTERM and returns the descriptor that reads them, -1 when the system gives none (the
// signals then act as they would).
int BlockStopSignals();

} // namespace tqv::cli
