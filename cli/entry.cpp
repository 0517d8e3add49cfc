/*
 * Turns the command line into options, and the stop signals into a descriptor that can be read.
 */
#include "cli/entry.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/signalfd.h>
#include <vector>

namespace tqv::cli {

std::optional<Options> ParseCommandLine(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return ParseOptions(args);
    } catch (const std::exception& e) {
        // UsageError, or the integer rule's own ConversionError text.
        std::fprintf(stderr, "tolvanqv-cli: %s\nTry \"tolvanqv-cli --help\".\n", e.what());
        return std::nullopt;
    }
}

int BlockStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Blocking comes first: an unblocked SIGINT or SIGTERM would by default end the process
    // instead of waiting to be read from the descriptor.
    if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0) return -1;
    return signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
}

} // namespace tqv::cli
