// tolvanqv-sim as a process, on real pseudo-terminals.
#include "data/checksum.h"
#include "link/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tqv {
namespace {

const std::string SimPath = std::string(TQV_BINARY_DIR) + "/sim/tolvanqv-sim";

// A started tolvanqv-sim with its standard output (and, if asked, its log) on a pipe.
struct SimProcess {
    pid_t pid = -1;
    int out = -1;
    std::string text; // what it printed so far

    explicit SimProcess(const std::vector<std::string>& args, bool withLog = false) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            if (withLog) dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            std::string path = SimPath;
            argv.push_back(path.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~SimProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
    // Reads standard output until it holds count lines or 5 s pass.
    bool ReadLines(size_t count) {
        return ReadWhile(
            [&] { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < count; });
    }
    // Reads until what was printed holds part, or 5 s pass.
    bool ReadUntil(const std::string& part) {
        return ReadWhile([&] { return text.find(part) == std::string::npos; });
    }
    template <class Wanting> bool ReadWhile(Wanting wanting) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (wanting()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const size_t on = line.rfind(" on ");
            if (on != std::string::npos) paths.push_back(line.substr(on + 4));
        }
        return paths;
    }
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

int OpenRaw(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fd;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Writes the identification query and returns the reply's text, or what went wrong.
std::string Identify(int fd) {
    if (write(fd, IdentifyQuery.data(), IdentifyQuery.size()) != static_cast<ssize_t>(IdentifyQuery.size()))
        return "<write failed>";
    std::vector<uint8_t> in;
    std::vector<uint8_t> packet(8192);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            uint8_t buf[512];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) in.insert(in.end(), buf, buf + n);
        }
        size_t len = in.size();
        size_t decoded = 0;
        std::vector<uint8_t> copy = in;
        if (DecodeFrame(copy.data(), len, packet.data(), packet.size(), decoded) == DecodeOk) {
            std::string text = "TolvanQV";
            if (MatchIdentText(packet.data(), decoded, text, 24) != 0) return "<not an identification>";
            return text;
        }
    }
    return "<no reply>";
}

long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(s.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) stime = std::stol(f);
    }
    return utime + stime;
}

TEST(SimPty, IdentifiesOnItsTerminalAcrossReopening) {
    SimProcess sim({"--programmers", "1", "--fast", "--fw-version", "V5.01"});
    ASSERT_GT(sim.pid, 0);
    ASSERT_TRUE(sim.ReadLines(1)) << sim.text;
    const auto paths = sim.Paths();
    ASSERT_EQ(paths.size(), 1u) << sim.text;

    // No program has the terminal open: the simulator waits without spinning.
    const long before = CpuTicks(sim.pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const long idle = CpuTicks(sim.pid) - before;
    EXPECT_LT(idle, 20) << "clock ticks used while no program had the port open";

    for (int round = 0; round < 2; ++round) {
        const int fd = OpenRaw(paths[0]);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(Identify(fd), "TolvanQV-Zeza V5.01") << "round " << round;
        close(fd); // the program closes and reopens the port on every search
    }
    EXPECT_EQ(waitpid(sim.pid, nullptr, WNOHANG), 0) << "still serving";
}

TEST(SimPty, StartsTheProgramWithThePortsAndEndsWithIt) {
    SimProcess sim({"--fast", "--", "sh", "-c", "echo \"PORTS=$TOLVANQV_PORTS\"; exit 7"});
    ASSERT_TRUE(sim.ReadLines(3)) << sim.text;
    EXPECT_EQ(sim.Wait(), 7);
    const auto paths = sim.Paths();
    ASSERT_EQ(paths.size(), 2u) << sim.text;
    EXPECT_NE(sim.text.find("PORTS=" + paths[0] + ":" + paths[1] + "\n"), std::string::npos) << sim.text;
}

// A framed request closed with its check value, as a host would write it.
std::vector<uint8_t> Request(std::vector<uint8_t> packet) {
    const uint16_t crc = PacketCrc(packet.data(), 0, static_cast<uint32_t>(packet.size() - 1));
    packet.push_back(static_cast<uint8_t>(crc));
    packet.push_back(static_cast<uint8_t>(crc >> 8));
    std::vector<uint8_t> frame(2 * packet.size() + 7);
    frame.resize(EncodeFrame(packet.data(), packet.size(), frame.data(), frame.size()));
    return frame;
}

TEST(SimPty, VerboseLogNamesWhatItRefused) {
    SimProcess sim({"--programmers", "1", "--fast", "-v"}, true);
    ASSERT_TRUE(sim.ReadUntil(" on /")) << sim.text;
    const auto paths = sim.Paths();
    ASSERT_EQ(paths.size(), 1u) << sim.text;
    const int fd = OpenRaw(paths[0]);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // A download end with a broken signature, then a blank check with the qualifier of
    // the configuration.
    std::vector<uint8_t> traffic = Request({CmdDownloadEnd, 'R', 'E', 'S', 'T', 0x00, 2, 0, 0, 0});
    std::vector<uint8_t> blank = {CmdChipOp, OpBlankCheck, 0, QualifierWide, 0x07, 3, SettingsBlockSize, 0};
    std::vector<uint8_t> settings(SettingsBlockSize);
    EncodeSettingsBlock(settings.data(), SettingsBlock{.FamilyCode = 0x07, .VariantCode = 3});
    blank.insert(blank.end(), settings.begin(), settings.end());
    const std::vector<uint8_t> second = Request(blank);
    traffic.insert(traffic.end(), second.begin(), second.end());
    ASSERT_EQ(write(fd, traffic.data(), traffic.size()), static_cast<ssize_t>(traffic.size()));
    EXPECT_TRUE(sim.ReadUntil("request 1 (0x8A): end request not acted upon: no end signature")) << sim.text;
    EXPECT_TRUE(sim.ReadUntil("request 2 (0x93): refused with 0x20: qualifier 0x20, not 0x00")) << sim.text;
    close(fd);
}

TEST(SimPty, BadOptionsExitWithCodeTwo) {
    for (const char* bad :
         {"--programmers=3", "--fault=silence-after=x", "--frobnicate", "--fault=error=zap"}) {
        SimProcess sim({bad});
        EXPECT_EQ(sim.Wait(), 2) << bad;
    }
}

} // namespace
} // namespace tqv
