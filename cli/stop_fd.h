#pragma once
// Ctrl-C and SIGTERM as a file the event loop reads (signalfd), so a run or the page's
// server ends the way it always does: ports closed, log written.

namespace tqv::cli {

// Blocks SIGINT and SIGTERM and returns the descriptor that reads them, -1 when the
// system gives none (the signals then act as they would).
int BlockStopSignals();

} // namespace tqv::cli
