#pragma once
// The command line of tolvanqv-sim, parsed apart from the serving loop so that tests can
// check every option and fault without starting a process.

#include "sim/sim_programmer.h"

#include <array>
#include <string>
#include <vector>

namespace tqv::sim {

struct CliOptions {
    int programmers = 2;
    std::array<SimOptions, 2> device;
    bool paced = true; // the real line rate; false: as fast as the host takes it
    bool verbose = false;
    bool help = false;
    std::vector<std::string> program; // after "--": started with TOLVANQV_PORTS
    // Each programmer's port also as DIR/programmerN, a link that stays the same when the
    // programmer is unplugged (SIGUSR1 for programmer 1, SIGUSR2 for 2) and plugged in
    // again on a new pseudo-terminal; the links are what is printed and listed.
    std::string linkDir;
};

// Fills options from argv[1..argc). Returns an empty text on success, else the message
// for the operator (the caller prints it and exits with code 2).
std::string ParseCommandLine(int argc, const char* const* argv, CliOptions& options);

// Applies one fault text ("silence-after=3", "noise", "error=verify:0x34", ...) to
// faults; returns an empty text or what is wrong with it.
std::string ParseFault(const std::string& text, Faults& faults);

std::string HelpText();

} // namespace tqv::sim
