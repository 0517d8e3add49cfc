// Two stations of a line, each a tolvanqv-cli run on two simulated programmers at the
// line rate (one answering slower), writing to the test command's PostgreSQL server: the
// line's page data show both stations working while they work, then their results.
#include "records/line_view.h"
#include "support/sim_ports.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tqv::records {
namespace {

namespace fs = std::filesystem;

// Starts args[0] with the environment's extra settings; its standard output on a pipe
// when out is given, else on /dev/null, and its standard error on /dev/null.
pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int* out) {
    int o[2] = {-1, -1};
    if (out && pipe(o) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(out ? o[1] : null, 1);
        dup2(null, 2);
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        unsetenv("TOLVANQV_PORTS");
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (out) {
        close(o[1]);
        *out = o[0];
    }
    return pid;
}

// tolvanqv-sim with two programmers on pseudo-terminals, at the line's rate.
struct Sim {
    pid_t pid = -1;
    int out = -1;
    std::vector<std::string> paths;
    explicit Sim(std::vector<std::string> extra) {
        std::vector<std::string> args{TQV_SIM,   "--fast",         "--programmers", "2",
                                      "--paced", "--answer-delay", "2:40"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = Spawn(args, {}, &out);
        std::string printed;
        paths = test::ReadSimPorts(out, 2, printed);
    }
    ~Sim() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

TEST(LineEndToEnd, TwoStationsOnOneServerShowTheirWorkAndTheirResults) {
    const char* u = std::getenv("TQV_TEST_PG_URL");
    if (!u || !*u) GTEST_SKIP() << "no PostgreSQL server: the test command starts one (TQV_TEST_PG_URL)";
    const std::string url = u;
    char pattern[] = "/tmp/tqv_line_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string bin = (dir / "image.bin").string();
    {
        std::ofstream f(bin, std::ios::binary);
        for (int i = 0; i < 64 * 1024; ++i)
            f.put(static_cast<char>(i * 13 + (i >> 8) * 7 + 1));
    }
    const std::string tag =
        std::to_string(getpid()) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    const std::string job = "line <job> " + tag, a = "station-a " + tag, b = "station-b " + tag;

    Sim simA({}), simB({"--fault", "2:error=verify"});
    ASSERT_EQ(simA.paths.size(), 2u);
    ASSERT_EQ(simB.paths.size(), 2u);
    const auto station = [&](const std::string& name, const Sim& sim) {
        return Spawn({TQV_CLI, "auto", "--chip", "W25x05xx", "--station", name, "--records", url, "--job",
                      job, "--port", sim.paths[0], "--port", sim.paths[1], bin},
                     {{"TOLVANQV_RECORDS_DB", (dir / (name + ".sqlite")).string()}}, nullptr);
    };
    std::string why;
    std::unique_ptr<LineSource> source = OpenLineSource(url, &why);
    ASSERT_TRUE(source) << why;
    std::map<pid_t, int> running{{station(a, simA), -1}, {station(b, simB), -1}};
    // While they run: each station's channels are seen working, their percent moving.
    std::set<std::string> seenWorking;
    std::map<std::string, std::set<int>> percents;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto& [pid, status] : running)
            if (status == -1) {
                int s = 0;
                if (waitpid(pid, &s, WNOHANG) == pid) status = WIFEXITED(s) ? WEXITSTATUS(s) : 99;
            }
        if (running.begin()->second != -1 && running.rbegin()->second != -1) break;
        const std::optional<LineView> v = source->Read(&why);
        ASSERT_TRUE(v) << why;
        for (const LiveTile& t : v->tiles)
            if (t.working && t.job == job) {
                const std::string key = t.station + "/" + std::to_string(t.channel);
                seenWorking.insert(key);
                percents[key].insert(t.percent);
            }
        usleep(20000);
    }
    std::vector<int> statuses;
    for (auto& [pid, status] : running) {
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        statuses.push_back(status);
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{0, 1})); // station b's second chip fails
    EXPECT_EQ(seenWorking, (std::set<std::string>{a + "/1", a + "/2", b + "/1", b + "/2"}));
    // The slower channel's gauge is sampled while it moves.
    EXPECT_GE(percents[a + "/2"].size(), 2u);

    const std::optional<LineView> v = source->Read(&why);
    ASSERT_TRUE(v) << why;
    std::map<std::string, LiveTile> mine;
    for (const LiveTile& t : v->tiles)
        if (t.job == job) mine[t.station + "/" + std::to_string(t.channel)] = t;
    ASSERT_EQ(mine.size(), 4u);
    for (const auto& [key, t] : mine) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(t.working);
        EXPECT_EQ(t.operation, "auto");
        EXPECT_EQ(t.lastResult, key == b + "/2" ? "ng" : "ok");
        if (key != b + "/2") {
            EXPECT_EQ(t.percent, 100);
        }
        EXPECT_GT(t.lastChipUtcMs, 0);
        EXPECT_GE(t.updatedUtcMs, t.lastChipUtcMs);
        EXPECT_FALSE(t.chip.empty());
    }
    // Unless another test's chip came later, the line's current job is this one.
    if (v->yield.job == job) {
        EXPECT_EQ(v->yield.ok, 3);
        EXPECT_EQ(v->yield.ng, 1);
        ASSERT_FALSE(v->yield.hours.empty());
    }
    ASSERT_FALSE(v->failures.empty());
    const FailureLine& f = v->failures[0];
    EXPECT_EQ(f.station, b);
    EXPECT_EQ(f.channel, 2);
    EXPECT_EQ(f.chip, mine[b + "/2"].chip);
    EXPECT_FALSE(f.text.empty());
    // The record's end and the tile's last chip are the same moment, each read off the clock.
    EXPECT_LE(std::abs(f.endUtcMs - mine[b + "/2"].lastChipUtcMs), 1000);
    fs::remove_all(dir);
}

} // namespace
} // namespace tqv::records

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
