#pragma once
// The ports a tolvanqv-sim process names on its standard output ("... on /dev/pts/N"),
// read as they come, for tests that run the simulator as a process of its own.

#include <chrono>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tqv::test {

// Reads the simulator's output from fd into printed until it has named `count` ports or
// five seconds have passed; the ports named so far, in the order named. A line counts
// once it is whole.
inline std::vector<std::string> ReadSimPorts(int fd, size_t count, std::string& printed) {
    std::vector<std::string> paths;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (paths.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        printed.append(buf, static_cast<size_t>(n));
        paths.clear();
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);)
            if (const size_t at = line.find(" on /dev/"); at != std::string::npos && lines.good())
                paths.push_back(line.substr(at + 4));
    }
    return paths;
}

} // namespace tqv::test
