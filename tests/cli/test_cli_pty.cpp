// tolvanqv-cli as a process against tolvanqv-sim on pseudo-terminals: what each command
// does on one and two programmers, its exit status, its JSON, its files and its log.
#include "data/checksum.h"
#include "support/sim_ports.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tqv {
namespace {

namespace fs = std::filesystem;

const std::string CliPath = std::string(TQV_BINARY_DIR) + "/cli/tolvanqv-cli";
const std::string SimPath = std::string(TQV_BINARY_DIR) + "/sim/tolvanqv-sim";

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> out;
    for (std::string& a : args)
        out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

// Starts args[0] with its standard output and error on two pipes, whose reading ends
// it returns in out and err; -1 when the pipes cannot be made.
pid_t Spawn(std::vector<std::string> args, int& out, int& err, bool withoutPorts = false) {
    int o[2], e[2];
    if (pipe(o) != 0 || pipe(e) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(o[1], 1);
        dup2(e[1], 2);
        close(o[0]);
        close(e[0]);
        if (withoutPorts) unsetenv("TOLVANQV_PORTS"); // the ports are always named by --port here
        auto argv = Argv(args);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(o[1]);
    close(e[1]);
    out = o[0];
    err = e[0];
    return pid;
}

// Appends what fd has to text; false at end of file.
bool Drain(int fd, std::string& text) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    return n > 0 || (n < 0 && errno == EAGAIN);
}

struct CliRun {
    int status = -1;
    std::string out, err;
    bool Has(const std::string& part) const { return out.find(part) != std::string::npos; }
};

// A started tolvanqv-cli; Wait collects its output and exit status.
struct CliProcess {
    pid_t pid = -1;
    int out = -1, err = -1;
    CliRun run;

    // prefix: a program that starts the command line for us (setpriv, to run it as
    // another user).
    explicit CliProcess(std::vector<std::string> args, const std::vector<std::string>& prefix = {}) {
        args.insert(args.begin(), CliPath);
        args.insert(args.begin(), prefix.begin(), prefix.end());
        pid = Spawn(std::move(args), out, err, true);
        if (pid < 0) return;
        fcntl(out, F_SETFL, O_NONBLOCK);
        fcntl(err, F_SETFL, O_NONBLOCK);
    }
    ~CliProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        if (err >= 0) close(err);
    }
    // Reads until the output holds part (or 20 s pass).
    bool ReadUntil(const std::string& part) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (run.out.find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
            if (poll(p, 2, 100) > 0) {
                Drain(out, run.out);
                Drain(err, run.err);
            }
        }
        return true;
    }
    CliRun Wait() {
        bool outOpen = true, errOpen = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((outOpen || errOpen) && std::chrono::steady_clock::now() < end) {
            pollfd p[2] = {{outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0) continue;
            if (p[0].revents) outOpen = Drain(out, run.out);
            if (p[1].revents) errOpen = Drain(err, run.err);
        }
        int status = 0;
        if (outOpen || errOpen) kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
};

CliRun RunCli(std::vector<std::string> args) {
    CliProcess p(std::move(args));
    return p.Wait();
}

// tolvanqv-sim serving its pseudo-terminals; its verbose log tells what the program did.
struct Sim {
    pid_t pid = -1;
    int out = -1, err = -1;
    std::vector<std::string> paths;
    std::string printed, log;

    explicit Sim(std::vector<std::string> args, int programmers = 2) {
        args.insert(args.begin(), {SimPath, "--fast", "-v", "--programmers", std::to_string(programmers)});
        pid = Spawn(std::move(args), out, err);
        if (pid < 0) return;
        fcntl(err, F_SETFL, O_NONBLOCK);
        paths = test::ReadSimPorts(out, static_cast<size_t>(programmers), printed);
    }
    ~Sim() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        if (err >= 0) close(err);
    }
    // The verbose log so far, after it has been quiet for a moment.
    const std::string& Log() {
        for (int quiet = 0; quiet < 3;) {
            pollfd p{err, POLLIN, 0};
            if (poll(&p, 1, 100) > 0 && Drain(err, log))
                quiet = 0;
            else
                ++quiet;
        }
        return log;
    }
    std::string LogSince(size_t from) { return Log().substr(std::min(from, Log().size())); }
    // The first n paths, or fewer when fewer came up: the run then finds no port and fails.
    std::vector<std::string> Ports(size_t n) const {
        return {paths.begin(), paths.begin() + static_cast<long>(std::min(n, paths.size()))};
    }
};

std::vector<std::string> PortArgs(const std::vector<std::string>& ports) {
    std::vector<std::string> out;
    for (const std::string& p : ports) {
        out.push_back("--port");
        out.push_back(p);
    }
    return out;
}

std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The chip of these tests: 64 KiB of SPI flash, programmed in well under a second.
constexpr const char* Chip = "W25x05xx";
constexpr size_t ChipBytes = 64 * 1024;

// One JSON object per line of standard output.
std::vector<QJsonObject> JsonLines(const std::string& out) {
    std::vector<QJsonObject> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return objects;
}

class CliPty : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tqv_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        image.resize(ChipBytes);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 13 + (i >> 8) * 7 + 1);
        bin = (dir / "image.bin").string();
        std::ofstream(bin, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // The windows load Intel HEX written by a tool we did not write.
        hex = (dir / "image.hex").string();
        const std::string cmd = "objcopy -I binary -O ihex '" + bin + "' '" + hex + "'";
        haveHex = std::system(cmd.c_str()) == 0;
        if (!haveHex) hex = bin;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::vector<uint8_t> image;
    std::string bin, hex;
    bool haveHex = false;
};

TEST_F(CliPty, ListsEachProgrammerWithItsIdentification) {
    Sim sim({"--fw-version", "2:V3.02"});
    ASSERT_EQ(sim.paths.size(), 2u);
    const CliRun r = RunCli(Cat({"list"}, PortArgs(sim.paths)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Has("C1 " + sim.paths[0] + " TolvanQV-Zeza V3.10\n")) << r.out;
    EXPECT_TRUE(r.Has("C2 " + sim.paths[1] + " TolvanQV-Zeza V3.02\n")) << r.out;

    const CliRun j = RunCli(Cat({"list", "--json"}, PortArgs(sim.paths)));
    EXPECT_EQ(j.status, 0);
    std::istringstream lines(j.out);
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    ASSERT_EQ(objects.size(), 2u) << j.out;
    EXPECT_EQ(objects[1]["port"].toString().toStdString(), sim.paths[1]);
    EXPECT_TRUE(objects[1]["connected"].toBool());
    EXPECT_EQ(objects[1]["identification"].toString(), "TolvanQV-Zeza V3.02");
}

// Each command on one and on two programmers, in an order that lets each find the chip
// the last one left: the line that shows it did its work, its success on every channel
// that took part and nothing on one that did not.
TEST_F(CliPty, EveryCommandRunsOnOneAndOnTwoProgrammers) {
    struct Case {
        std::vector<std::string> args;
        std::string shows; // a channel line of the command's own, "%d" the channel
    };
    const std::vector<Case> cases = {
        {{"erase", "--chip", Chip}, "Channel %d : Do Chip Erasing...."},
        {{"blank", "--chip", Chip}, "Chip is Blank!"},
        {{"download", "--chip", Chip, hex}, "Operation Success!"},
        {{"program", "--chip", Chip, hex}, "Channel %d : Do Main Flash Programming...."},
        {{"verify", "--chip", Chip, hex}, "Channel %d : Do Main Flash Verification...."},
        {{"auto", "--chip", Chip, "--erase", hex}, "Chip has been Erased, Do Programming......"},
        {{"id", "--chip", Chip}, "Read Chip Information success: ID="},
    };
    for (size_t programmers : {1u, 2u}) {
        Sim sim({});
        ASSERT_EQ(sim.paths.size(), 2u);
        for (const Case& c : cases) {
            const bool oneChannel = c.args[0] == "id";
            const CliRun r = RunCli(Cat(c.args, PortArgs(sim.Ports(programmers))));
            const std::string what = c.args[0] + " on " + std::to_string(programmers);
            EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
            for (int n = 1; n <= 2; ++n) {
                const bool takesPart = n <= static_cast<int>(programmers) && (n == 1 || !oneChannel);
                std::string shows = c.shows;
                if (const size_t at = shows.find("%d"); at != std::string::npos)
                    shows.replace(at, 2, std::to_string(n));
                const std::string mark = " C" + std::to_string(n) + ": ";
                EXPECT_EQ(r.Has(mark + shows), takesPart) << what << " channel " << n << "\n" << r.out;
                EXPECT_EQ(r.Has(mark + "Operation Success!"), takesPart) << what << " channel " << n;
            }
        }
        // Verification against another image is the programmer's failure, and the status's.
        std::vector<uint8_t> other = image;
        other[100] ^= 0xFF;
        const std::string otherBin = (dir / "other.bin").string();
        std::ofstream(otherBin, std::ios::binary)
            .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
        const CliRun v = RunCli(Cat({"verify", "--chip", Chip, otherBin}, PortArgs(sim.Ports(programmers))));
        EXPECT_EQ(v.status, 1) << v.out;
        EXPECT_EQ(Count(v.out, ": Operation Failed!"), programmers) << v.out;
    }
}

TEST_F(CliPty, JsonSummaryParsesBackPerChannel) {
    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u) << sim.printed;
    const CliRun r = RunCli(Cat({"auto", "--chip", Chip, hex, "--json"}, PortArgs(sim.paths)));
    ASSERT_EQ(r.status, 0) << r.err;
    // The information lines move to standard error: standard output is the JSON alone.
    EXPECT_NE(r.err.find("C2: Operation Success!"), std::string::npos);
    std::istringstream lines(r.out);
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        objects.push_back(doc.object());
    }
    ASSERT_EQ(objects.size(), 2u) << r.out;
    uint32_t sum = 0;
    for (uint8_t b : image)
        sum += b;
    for (int n = 1; n <= 2; ++n) {
        const QJsonObject& o = objects[static_cast<size_t>(n - 1)];
        EXPECT_EQ(o["channel"].toInt(), n);
        EXPECT_EQ(o["port"].toString().toStdString(), sim.paths[static_cast<size_t>(n - 1)]);
        EXPECT_EQ(o["operation"].toString(), "auto");
        EXPECT_EQ(o["result"].toString(), "success");
        EXPECT_EQ(o["text"].toString(), "Operation Success!");
        EXPECT_TRUE(o["code"].isNull());
        // Programming and verification both report on the one chip: it counts once.
        EXPECT_EQ(o["ok"].toInt(), 1);
        EXPECT_EQ(o["ng"].toInt(), 0);
        EXPECT_EQ(o["checksums"].toObject()["file_acc"].toString().toStdString(),
                  QString::asprintf("0x%08X", sum).toStdString());
        EXPECT_GE(o["elapsed_ms"].toInt(-1), 0);
    }
}

TEST_F(CliPty, FaultsOfTheProgrammerGiveStatusOneWithTheirText) {
    struct Case {
        std::vector<std::string> fault;
        std::vector<std::string> command;
        std::vector<std::string> result; // per channel: "success" or the failure text
        int code;                        // the JSON code of channel 2, or -1 for none
    };
    const std::vector<Case> cases = {
        {{"--fault", "error=verify:0x34"},
         {"auto", "--chip", Chip, bin},
         {"Check sum error!", "Check sum error!"},
         0x34},
        {{"--fault", "2:error=erase"},
         {"erase", "--chip", Chip},
         {"success", "Initialize interface error!"},
         0x60},
        {{"--fault", "2:hangup-at=4"},
         {"program", "--chip", Chip, bin},
         // Said when the port goes, not 5 s of silence later.
         {"success", "Programmer 2 on {port2}: disconnected!"},
         -1},
    };
    for (const Case& c : cases) {
        Sim sim(c.fault);
        const CliRun r = RunCli(Cat(Cat(c.command, PortArgs(sim.paths)), {"--json"}));
        EXPECT_EQ(r.status, 1) << c.command[0] << "\n" << r.err;
        const std::vector<QJsonObject> objects = JsonLines(r.out);
        ASSERT_EQ(objects.size(), 2u) << r.out;
        for (size_t i = 0; i < 2; ++i) {
            const bool ok = c.result[i] == "success";
            EXPECT_EQ(objects[i]["result"].toString().toStdString(), ok ? "success" : "failed")
                << c.command[0];
            if (!ok) {
                std::string text = c.result[i];
                if (const size_t at = text.find("{port2}"); at != std::string::npos)
                    text.replace(at, 7, sim.paths[1]);
                EXPECT_EQ(objects[i]["text"].toString().toStdString(), text) << c.command[0];
            }
        }
        if (c.code >= 0) {
            EXPECT_EQ(objects[1]["code"].toInt(-1), c.code);
        } else {
            EXPECT_TRUE(objects[1]["code"].isNull());
        }
    }
}

// A chip that holds data is what a blank check looks for: a script gets it as its
// status, and an automatic run told to refuse such chips leaves them untouched.
TEST_F(CliPty, ABlankCheckThatFindsDataIsStatusOne) {
    struct Case {
        const char* name;
        std::vector<std::string> fault;
        std::vector<std::string> command;
        int status;
        std::vector<std::string> text; // per channel, the JSON text
    };
    const std::vector<Case> cases = {
        {"blank chips", {}, {"blank", "--chip", Chip}, 0, {"Operation Success!", "Operation Success!"}},
        {"data in both",
         {"--fault", "not-blank"},
         {"blank", "--chip", Chip},
         1,
         {"Chip is Not Blank!", "Chip is Not Blank!"}},
        {"data, not-blank-error",
         {"--fault", "2:not-blank"},
         {"blank", "--chip", Chip, "--not-blank-error"},
         1,
         {"Operation Success!", "Chip is Not Blank!"}},
        {"auto refuses data",
         {"--fault", "1:not-blank"},
         {"auto", "--chip", Chip, bin, "--blank", "--not-blank-error"},
         1,
         {"Chip is Not Blank!", "Operation Success!"}},
        {"auto on blank chips",
         {},
         {"auto", "--chip", Chip, bin, "--blank", "--not-blank-error"},
         0,
         {"Operation Success!", "Operation Success!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim(c.fault);
        const CliRun r = RunCli(Cat(Cat(c.command, PortArgs(sim.paths)), {"--json"}));
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::vector<QJsonObject> objects = JsonLines(r.out);
        ASSERT_EQ(objects.size(), 2u) << r.out;
        for (size_t i = 0; i < 2; ++i) {
            const bool notBlank = c.text[i] == "Chip is Not Blank!";
            EXPECT_EQ(objects[i]["text"].toString().toStdString(), c.text[i]) << i;
            EXPECT_EQ(objects[i]["result"].toString().toStdString(), notBlank ? "failed" : "success") << i;
            if (notBlank) {
                EXPECT_EQ(objects[i]["code"].toInt(-1), 0x15);
            }
        }
        if (c.command[0] == std::string("auto")) {
            // A chip that held data was never written.
            for (int n = 1; n <= 2; ++n) {
                const bool refused = c.text[static_cast<size_t>(n - 1)] != "Operation Success!";
                EXPECT_EQ(Count(r.err, "Chip " + std::to_string(n) + " : Auto-Programming"),
                          refused ? 0u : 1u)
                    << r.err;
            }
        }
    }
}

// What a script reads is what happened: no sums of an empty buffer, a file error before
// anything else, an empty port list and a pattern without a chip said in so many words.
TEST_F(CliPty, OutputTellsNothingThatDidNotHappen) {
    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u);
    for (const char* command : {"erase", "blank", "auto"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, "--chip", Chip, "--json", "--erase"};
        if (std::string(command) == "auto") args.push_back(bin);
        const CliRun r = RunCli(Cat(args, PortArgs(sim.paths)));
        const std::vector<QJsonObject> objects = JsonLines(r.out);
        ASSERT_EQ(objects.size(), 2u) << r.out << r.err;
        for (const QJsonObject& o : objects) {
            EXPECT_EQ(o.contains("checksums"), std::string(command) == "auto") << r.out;
            EXPECT_GE(o["elapsed_ms"].toInteger(-1), 0);
        }
    }

    // The identification as bytes, in the order its line shows them.
    Sim idSim({"--chip-id", "1:0xC2,0x20"}, 1);
    ASSERT_EQ(idSim.paths.size(), 1u);
    const CliRun id = RunCli(Cat({"id", "--chip", Chip, "--json"}, PortArgs(idSim.paths)));
    ASSERT_EQ(id.status, 0) << id.err;
    const std::vector<QJsonObject> ids = JsonLines(id.out);
    ASSERT_EQ(ids.size(), 1u) << id.out;
    EXPECT_EQ(ids[0]["id"].toArray(), (QJsonArray{0x20, 0xC2}));
    EXPECT_EQ(ids[0]["status"].toArray().size(), 2);
    EXPECT_FALSE(ids[0].contains("checksums"));
    EXPECT_NE(id.err.find("ID=0x20,0xC2"), std::string::npos) << id.err;

    const std::string missing = (dir / "missing.bin").string();
    const CliRun gone = RunCli(Cat({"auto", "--chip", Chip, missing}, PortArgs(sim.paths)));
    EXPECT_EQ(gone.status, 2);
    EXPECT_NE(gone.err.find("\"" + missing + "\" could not be loaded: No such file or directory"),
              std::string::npos)
        << gone.err;
    EXPECT_EQ(gone.out.find("CheckSum"), std::string::npos) << gone.out;

    const CliRun none = RunCli({"chips", "NO-SUCH-CHIP"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("No chip matches \"NO-SUCH-CHIP\""), std::string::npos) << none.err;

    const char* saved = std::getenv("TOLVANQV_PORTS");
    const std::string keep = saved ? saved : "";
    setenv("TOLVANQV_PORTS", "", 1);
    const CliRun list = RunCli({"list", "--json"});
    if (saved)
        setenv("TOLVANQV_PORTS", keep.c_str(), 1);
    else
        unsetenv("TOLVANQV_PORTS");
    EXPECT_EQ(list.status, 3);
    const std::vector<QJsonObject> empty = JsonLines(list.out);
    ASSERT_EQ(empty.size(), 1u) << list.out;
    EXPECT_TRUE(empty[0]["ports"].isArray());
    EXPECT_TRUE(empty[0]["ports"].toArray().isEmpty());
    EXPECT_EQ(empty[0]["reason"].toString(), "No Device Avalible");
}

// An engineer writes the job once; operators run it from the project file alone, and a
// damaged file runs nothing.
TEST_F(CliPty, AProjectSavedFromTheCommandLineRunsTheJob) {
    const std::string project = (dir / "job.BNP").string();
    const CliRun save = RunCli({"project", "save", project, "--chip", Chip, "--erase", bin});
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_NE(save.err.find("Project written to \"" + project + "\"."), std::string::npos) << save.err;

    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u);
    const CliRun run = RunCli(Cat({"auto", "--project", project, "--json"}, PortArgs(sim.paths)));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Load Project file \"" + project + "\""), std::string::npos) << run.err;
    for (size_t i = 0; i < 2; ++i) {
        const fs::path out = dir / ("p" + std::to_string(i) + ".bin");
        const CliRun r = RunCli({"read", "--chip", Chip, "-o", out.string(), "--port", sim.paths[i]});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadAll(out), image) << "programmer " << i + 1;
    }

    // Cut short, the project changes nothing and opens no port.
    const std::vector<uint8_t> whole = ReadAll(project);
    ASSERT_GT(whole.size(), 1000u);
    const std::string cut = (dir / "cut.BNP").string();
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 700);
    const CliRun bad = RunCli(Cat({"auto", "--project", cut}, PortArgs(sim.paths)));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("The project \"" + cut + "\" could not be opened"), std::string::npos) << bad.err;
    EXPECT_EQ(Count(bad.err, "Auto-Programming"), 0u) << bad.err;
}

// An automatic run that burns the job the programmer holds, on a programmer never given
// it, fails with what to run first.
TEST_F(CliPty, AutoOnAProgrammerWithoutTheJobSaysToDownloadFirst) {
    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u);
    const std::string hint =
        "The programmer does not hold the job loaded here: run \"tolvanqv-cli download\" with it first.";
    const CliRun first = RunCli(Cat({"auto", "--chip", "W25x16xx", bin}, PortArgs(sim.paths)));
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(Count(first.out, "C1: " + hint), 1u) << first.out;
    EXPECT_EQ(Count(first.out, "C2: " + hint), 1u) << first.out;
    ASSERT_EQ(RunCli(Cat({"download", "--chip", "W25x16xx", bin}, PortArgs(sim.paths))).status, 0);
    const CliRun second = RunCli(Cat({"auto", "--chip", "W25x16xx", bin}, PortArgs(sim.paths)));
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(Count(second.out, hint), 0u);
}

TEST_F(CliPty, NoProgrammerIsStatusThree) {
    const CliRun missing = RunCli({"erase", "--chip", Chip, "--port", (dir / "no-such-port").string()});
    EXPECT_EQ(missing.status, 3);
    // A port named on the command line that is not there says so, not "no programmer".
    EXPECT_NE(missing.err.find("no-such-port cannot be used: it does not exist."), std::string::npos)
        << missing.err;

    // A port that holds something that never answers the identification.
    Sim silent({"--fault", "silence-after=0"}, 1);
    const CliRun quiet = RunCli(Cat({"blank", "--chip", Chip}, PortArgs(silent.paths)));
    EXPECT_EQ(quiet.status, 3) << quiet.out;

    // The channel-1 commands need programmer 1 itself.
    Sim sim({});
    const CliRun second = RunCli(Cat({"id", "--chip", Chip, "--channels", "2"}, PortArgs(sim.paths)));
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("Programmer 1 is not connected"), std::string::npos) << second.err;
}

TEST_F(CliPty, ChannelsLeaveTheOtherProgrammerOut) {
    Sim sim({});
    const CliRun r = RunCli(Cat({"erase", "--chip", Chip, "--channels", "2", "--json"}, PortArgs(sim.paths)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "\"channel\":"), 1u) << r.out;
    EXPECT_NE(r.out.find("\"channel\":2"), std::string::npos);
    EXPECT_EQ(r.err.find("C1: Operation"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("C2: Operation Success!"), std::string::npos);
}

TEST_F(CliPty, ReadWritesWhatWasProgrammedOnEachProgrammer) {
    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u) << sim.printed;
    ASSERT_EQ(RunCli(Cat({"program", "--chip", Chip, hex}, PortArgs(sim.paths))).status, 0);
    for (size_t i = 0; i < 2; ++i) {
        // Programmer 2 read as channel 1: the read runs on channel 1 only.
        const fs::path out = dir / ("read" + std::to_string(i) + ".bin");
        const CliRun r = RunCli({"read", "--chip", Chip, "-o", out.string(), "--port", sim.paths[i]});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(ReadAll(out), image) << "programmer " << i + 1;
        // Written whole or not at all: no temporary file is left beside it.
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }

    // A large flash is programmed and read as raw streams (the programming streams only
    // the image's actual data, so it is quick in spite of its 170 ms pace).
    const CliRun streamed = RunCli({"program", "--chip", "W25x16xx", bin, "--port", sim.paths[1]});
    EXPECT_EQ(streamed.status, 0) << streamed.out << streamed.err;
    const fs::path whole = dir / "large.bin";
    const CliRun large = RunCli({"read", "--chip", "W25x16xx", "-o", whole.string(), "--port", sim.paths[1]});
    EXPECT_EQ(large.status, 0) << large.out << large.err;
    const std::vector<uint8_t> chip = ReadAll(whole);
    ASSERT_EQ(chip.size(), 2u * 1024 * 1024);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin()));
    EXPECT_TRUE(std::all_of(chip.begin() + ChipBytes, chip.end(), [](uint8_t b) { return b == 0xFF; }));

    // By the loaded file's size: what the load report makes of the file's length.
    const std::vector<uint8_t> part(image.begin(), image.begin() + 20000);
    const std::string partBin = (dir / "part.bin").string();
    std::ofstream(partBin, std::ios::binary)
        .write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
    const fs::path out = dir / "part-read.bin";
    const CliRun r = RunCli(
        {"read", "--chip", Chip, "-o", out.string(), "--size", "data", partBin, "--port", sim.paths[0]});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> got = ReadAll(out);
    ASSERT_EQ(got.size(), 20224u); // the actual data's end, rounded up to the next 256
    EXPECT_TRUE(std::equal(part.begin(), part.end(), got.begin()));
}

// Online serial numbers on two programmers, the second one answering late, at the line's
// rate: each chip of the run gets its own number in the order the chips start, block
// transfer and stream alike, and a chip that fails leaves the other's number alone.
TEST_F(CliPty, EveryChipOfARunGetsItsOwnSerialNumber) {
    struct Case {
        const char* command;
        const char* chip;
        const char* fault; // for programmer 2, or empty
        int status;
    };
    for (const Case c : {Case{"auto", Chip, "", 0}, Case{"program", "W25x16xx", "", 0},
                         Case{"auto", Chip, "2:error=verify", 1}}) {
        SCOPED_TRACE(std::string(c.command) + " " + c.chip + " " + c.fault);
        // Each case is a station of its own, whose ledger has not counted the job yet.
        const std::string records =
            (dir / (std::string("records-") + c.command + c.fault + ".sqlite")).string();
        setenv("TOLVANQV_RECORDS_DB", records.c_str(), 1);
        std::vector<std::string> simArgs = {"--paced", "--answer-delay", "2:20"};
        if (*c.fault) simArgs.insert(simArgs.end(), {"--fault", c.fault});
        Sim sim(simArgs);
        ASSERT_EQ(sim.paths.size(), 2u);
        const CliRun run = RunCli(Cat({c.command, "--chip", c.chip, "--online-sn", "--sn-initial", "0x1000",
                                       "--sn-step", "1", "--sn-address", "0x100", bin},
                                      PortArgs(sim.paths)));
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        for (size_t i = 0; i < (c.status == 0 ? 2u : 1u); ++i) {
            const fs::path out = dir / ("sn" + std::to_string(i) + ".bin");
            const CliRun r = RunCli({"read", "--chip", c.chip, "-o", out.string(), "--size", "data", bin,
                                     "--port", sim.paths[i]});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            std::vector<uint8_t> want = image;
            const uint32_t number = 0x1000 + static_cast<uint32_t>(i);
            for (size_t k = 0; k < 4; ++k)
                want[0x100 + k] = static_cast<uint8_t>(number >> (8 * k));
            const std::vector<uint8_t> got = ReadAll(out);
            ASSERT_GE(got.size(), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "programmer " << i + 1;
        }
    }
}

TEST_F(CliPty, WriteAddressPutsTheTextAtItsAddress) {
    Sim sim({}, 1);
    const CliRun w = RunCli(Cat({"write-address", "--chip", "AT24C01", "--address", "0x5", "--data", "Hi!"},
                                PortArgs(sim.paths)));
    EXPECT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_TRUE(w.Has("C1: Write Specific Address Success!"));
    const fs::path out = dir / "eeprom.bin";
    ASSERT_EQ(RunCli(Cat({"read", "--chip", "AT24C01", "-o", out.string()}, PortArgs(sim.paths))).status, 0);
    std::vector<uint8_t> want(16, 0xFF);
    want[5] = 'H';
    want[6] = 'i';
    want[7] = '!';
    EXPECT_EQ(ReadAll(out), want);

    // A command whose menu entry the chip does not have is refused like a bad option.
    const CliRun id = RunCli(Cat({"id", "--chip", "AT24C01"}, PortArgs(sim.paths)));
    EXPECT_EQ(id.status, 2);
    EXPECT_NE(id.err.find("id is not available for chip \"AT24C01\""), std::string::npos) << id.err;
}

TEST_F(CliPty, BadOptionsAndFilesAreStatusTwoAndOpenNoPort) {
    Sim sim({}, 1);
    const std::string badHex = (dir / "bad.hex").string();
    std::ofstream(badHex) << ":10000000ZZ\n";
    const std::string partHex = (dir / "part.hex").string();
    std::ofstream(partHex) << ":0400000001020304F2\n:10001000ZZ\n";
    const std::string emptyBin = (dir / "empty.bin").string();
    std::ofstream{emptyBin};
    auto file = [this](const char* name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string bigBin = file("big.bin", std::string(ChipBytes + 1, 'x'));
    const std::string highHex = file("high.hex", ":020000040001F9\n:0100000001FE\n");
    const std::string highS28 = file("high.s28", "S20501000001F8\n");
    const std::string zeroHex = file("zero.hex", ":00001000F0\n:00000001FF\n");
    const std::string wideTxt = file("wide.txt", "@100000010\n01 02\nq\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"program", "--chip", "NoSuchChip", bin}, "Unknown chip \"NoSuchChip\""},
        {{"program", "--chip", Chip, (dir / "missing.bin").string()}, "missing.bin"},
        {{"program", "--chip", Chip, badHex}, "could not be loaded"},
        // A file that stops part way leaves part of an image, which is not burned.
        {{"program", "--chip", Chip, partHex}, "could not be loaded"},
        {{"program", "--chip", Chip, emptyBin}, "holds no data"},
        {{"program", "--chip", Chip, zeroHex}, "holds no data"},
        // The chip's part of a larger image is a cut image: a script does not burn it.
        {{"auto", "--chip", Chip, bigBin}, "is larger than the chip W25x05xx"},
        {{"program", "--chip", Chip, highHex}, "is larger than the chip W25x05xx"},
        {{"verify", "--chip", Chip, highS28}, "is larger than the chip W25x05xx"},
        // An address that would wrap round puts the data elsewhere: a bad file.
        {{"program", "--chip", Chip, wideTxt}, "could not be loaded"},
        {{"erase", "--chip", Chip, "--limit", "ten"}, "'ten' is not a valid integer value"},
        {{"erase", "--chip", Chip, "--sn-step", "0x"}, "'0x' is not a valid integer value"},
        {{"erase", "--chip", Chip, "--turbo"}, "unknown option --turbo"},
    };
    for (const Case& c : cases) {
        const size_t before = sim.Log().size();
        const CliRun r = RunCli(Cat(c.args, PortArgs(sim.paths)));
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(sim.LogSince(before).find("opened"), std::string::npos) << c.message;
    }
    // And a good command does open it, so the check above can see an open.
    const size_t before = sim.Log().size();
    EXPECT_EQ(RunCli(Cat({"blank", "--chip", Chip}, PortArgs(sim.paths))).status, 0);
    EXPECT_NE(sim.LogSince(before).find("port opened by the program"), std::string::npos);
}

TEST_F(CliPty, ChineseEditionAndLogFile) {
    Sim sim({}, 1);
    const fs::path log = dir / "run.log";
    const CliRun r =
        RunCli(Cat({"erase", "--chip", Chip, "--cn", "--log", log.string()}, PortArgs(sim.paths)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Has("C1: 操作成功！")) << r.out;
    // The log holds the lines as standard output showed them.
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text, r.out);
}

TEST_F(CliPty, WatchDownloadsThenStopsCleanlyOnInterrupt) {
    Sim sim({});
    const fs::path log = dir / "watch.log";
    CliProcess p(
        Cat({"watch", "--chip", Chip, bin, "--auto-detect", "--chip-in", "600", "--log", log.string()},
            PortArgs(sim.paths)));
    ASSERT_TRUE(p.ReadUntil("C2: Operation Success!")) << p.run.out << p.run.err;
    const size_t before = sim.Log().size();
    kill(p.pid, SIGINT);
    const CliRun r = p.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Interrupted"), std::string::npos);
    EXPECT_EQ(Count(sim.LogSince(before), "port closed by the program"), 2u) << sim.log;
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("Download Data......"), std::string::npos);
    EXPECT_EQ(text, r.out.substr(0, text.size()));
}

// ---- streamed jobs at the line's rate ----------------------------------------------------

// An image of bytes that differ from the erased 0xFF, so that none of it is trimmed away.
std::string WriteImage(const fs::path& path, size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>((i * 31 + (i >> 10)) % 0xFF);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path.string();
}

// The lines of programmer n's verbose log.
std::string Of(const std::string& log, int n) {
    std::string out;
    std::istringstream lines(log);
    const std::string mark = "tolvanqv-sim: programmer " + std::to_string(n) + ": ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(mark, 0) == 0) out += line.substr(mark.size()) + "\n";
    return out;
}

// A Program without a verification: nothing after the stream would notice chunks that
// never left, so the status must not say success before they have.
TEST_F(CliPty, StreamedProgramEndsOnlyWhenEveryChunkHasReachedTheProgrammer) {
    // Programmer 2 answers late: its report on the chip may come after the port closes.
    Sim sim({"--paced", "--answer-delay", "2:40"});
    const std::string image = WriteImage(dir / "two.bin", 2 * 1024 * 1024);
    const CliRun r = RunCli(Cat({"program", "--chip", "W25x16xx", image, "--json"}, PortArgs(sim.paths)));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.err, ": Operation Success!"), 2u) << r.err;
    // Each chip the run burned counts, whether or not its report came before the end.
    const std::vector<QJsonObject> objects = JsonLines(r.out);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    for (const QJsonObject& o : objects)
        EXPECT_EQ(o["ok"].toInt(), 1) << r.out;
    const std::string log = sim.Log();
    for (int n = 1; n <= 2; ++n) {
        EXPECT_NE(Of(log, n).find("stream programmed, 64 chunks in all"), std::string::npos)
            << "programmer " << n << "\n"
            << log;
        EXPECT_EQ(Of(log, n).find("refused"), std::string::npos) << log;
    }
}

// The end request of an automatic run is written with its last answer, just before the
// command line closes the port: it must arrive every time.
TEST_F(CliPty, AutoOnTwoProgrammersAlwaysDeliversTheBurnEnd) {
    Sim sim({"--paced"});
    for (int run = 1; run <= 5; ++run) {
        const size_t before = sim.Log().size();
        const CliRun r = RunCli(Cat({"auto", "--chip", Chip, "--erase", bin}, PortArgs(sim.paths)));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string log = sim.LogSince(before);
        for (int n = 1; n <= 2; ++n)
            EXPECT_NE(Of(log, n).find("(0x86) at"), std::string::npos)
                << "run " << run << ", programmer " << n << ": no CmdBurnEnd\n"
                << log;
    }
}

// The short stream start of an automatic run without an erase counts 64 KiB blocks: an
// image that ends inside a block still gets the whole block streamed.
TEST_F(CliPty, AutoWithoutEraseOnALargeFlashTakesAnImageThatEndsInsideABlock) {
    Sim sim({"--paced"});
    const std::string image = WriteImage(dir / "odd.bin", 200 * 1024);
    // The short start carries no settings: the programmers have them from the download.
    const CliRun d = RunCli(Cat({"download", "--chip", "W25x80xx", image}, PortArgs(sim.paths)));
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    const size_t before = sim.Log().size();
    const CliRun r = RunCli(Cat({"auto", "--chip", "W25x80xx", image}, PortArgs(sim.paths)));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, ": Operation Success!"), 2u) << r.out;
    EXPECT_EQ(r.out.find("Time Out"), std::string::npos) << r.out;
    const std::string log = sim.LogSince(before);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_NE(Of(log, n).find("stream programmed, 8 chunks in all"), std::string::npos) << log;
        EXPECT_NE(Of(log, n).find("(0x86) at"), std::string::npos) << log;
    }
}

// ---- firmware --------------------------------------------------------------------------

class CliFirmware : public CliPty {
protected:
    void SetUp() override {
        CliPty::SetUp();
        // Not the start directory's TLxQVZeza.TFR: the image named on the command line.
        firmware = (dir / "upgrade-3.10.img").string();
        ASSERT_EQ(std::system(("'" + SimPath + "' make-firmware --version V3.10 '" + firmware + "'").c_str()),
                  0);
    }
    // What "list" shows of each programmer now.
    static std::string Listed(Sim& sim) { return RunCli(Cat({"list"}, PortArgs(sim.paths))).out; }
    std::string firmware;
};

TEST_F(CliFirmware, UpgradesEveryProgrammerWhateverItRuns) {
    // A loader, and a programmer with newer firmware than the image: the command, like
    // the menu, upgrades both.
    Sim sim({"--loader=1", "--fw-version", "2:V3.20"});
    ASSERT_EQ(sim.paths.size(), 2u) << sim.printed;
    const CliRun r = RunCli(Cat({"firmware", firmware}, PortArgs(sim.paths)));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.Has("Programmer 1: firmware V3.10 written.")) << r.out;
    EXPECT_TRUE(r.Has("Programmer 2: firmware V3.10 written.")) << r.out;
    EXPECT_EQ(Count(r.out, "Upgrade Completed!"), 2u);
    EXPECT_EQ(sim.Log().find("refused"), std::string::npos) << sim.log;
    // The programmers now run the image's firmware.
    const std::string listed = Listed(sim);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(listed.find("C" + std::to_string(i + 1) + " " + sim.paths[i] + " TolvanQV-Zeza V3.10\n"),
                  std::string::npos)
            << listed;
}

TEST_F(CliFirmware, EachChannelReportsItsOwnResult) {
    Sim sim({"--fw-version", "V2.00", "--fault", "2:error=firmware:0x60"});
    ASSERT_EQ(sim.paths.size(), 2u) << sim.printed;
    const CliRun r = RunCli(Cat({"firmware", firmware, "--json"}, PortArgs(sim.paths)));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Programmer 1: firmware V3.10 written."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Programmer 2: the firmware upgrade failed."), std::string::npos) << r.err;
    const std::vector<QJsonObject> objects = JsonLines(r.out);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    EXPECT_EQ(objects[0]["operation"].toString(), "firmware");
    EXPECT_EQ(objects[0]["result"].toString(), "success");
    EXPECT_EQ(objects[1]["result"].toString(), "failed");
    EXPECT_EQ(objects[1]["code"].toInt(), 0x60);
    const std::string listed = Listed(sim);
    EXPECT_TRUE(listed.find("C1 " + sim.paths[0] + " TolvanQV-Zeza V3.10") != std::string::npos) << listed;
}

TEST_F(CliFirmware, ABadImageIsStatusTwoAndOpensNoPort) {
    const std::string junk = (dir / "junk.img").string();
    std::ofstream(junk, std::ios::binary) << std::string(70000, 'x');
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string missing = (dir / "missing.img").string();
    const Case cases[] = {
        {{"firmware", missing}, "could not be read"},
        {{"firmware", junk}, "is not a valid firmware image"},
        {{"erase", "--chip", Chip, "--firmware", junk}, "is not a valid firmware image"},
    };
    Sim sim({});
    for (const Case& c : cases) {
        const CliRun r = RunCli(Cat(c.args, PortArgs(sim.paths)));
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.Log().find("port opened"), std::string::npos) << sim.log;
}

TEST_F(CliFirmware, OptionUpgradesLoadersAndOlderFirmwareBeforeTheOperation) {
    Sim sim({"--fw-version", "1:V2.00", "--loader=2"});
    const auto erase = Cat({"erase", "--chip", Chip, "--firmware", firmware}, PortArgs(sim.paths));
    const CliRun r = RunCli(erase);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.Has("Programmer 1: firmware V3.10 written.")) << r.out;
    EXPECT_TRUE(r.Has("Programmer 2: firmware V3.10 written.")) << r.out;
    // Each channel: the upgrade's success, then the erase's.
    EXPECT_EQ(Count(r.out, "C1: Operation Success!"), 2u) << r.out;
    EXPECT_EQ(Count(r.out, "C2: Operation Success!"), 2u) << r.out;
    EXPECT_LT(r.out.find("Programmer 2: firmware"), r.out.find("Do Chip Erasing")) << r.out;

    // Now they are as new as the image: nothing to upgrade.
    const CliRun again = RunCli(erase);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(again.Has("firmware")) << again.out;
    EXPECT_EQ(Count(again.out, "Find Device: TolvanQV-Zeza V3.10"), 2u) << again.out;
}

TEST_F(CliFirmware, AProgrammerWhoseUpgradeFailedIsLeftOut) {
    Sim sim({"--loader", "--fault", "2:error=firmware"});
    const CliRun r = RunCli(Cat({"erase", "--chip", Chip, "--firmware", firmware}, PortArgs(sim.paths)));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Programmer 2 is left out: its firmware upgrade failed."), std::string::npos)
        << r.err;
    EXPECT_EQ(Count(r.out, "C1: Operation Success!"), 2u) << r.out;
    EXPECT_FALSE(r.Has("C2: Channel 2 : Do Chip Erasing")) << r.out;
}

// ---- watch with simulated chip detection ------------------------------------------------

// The watch lines of standard output, in order.
std::vector<std::string> WatchLines(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Watch: ", 0) == 0) found.push_back(line);
    return found;
}

TEST_F(CliPty, WatchCountsEveryChipAndStopsAtTheLimit) {
    struct Case {
        const char* channel;
        std::vector<std::string> sim;
        std::vector<std::string> counts;
        int status;
    };
    const Case cases[] = {
        {"1",
         {"--insert-every", "100"},
         {"Watch: OK=1, NG=0.", "Watch: OK=2, NG=0.", "Watch: OK=3, NG=0."},
         0},
        {"2",
         {"--insert-every", "100", "--fault", "2:error=verify:0x31"},
         {"Watch: OK=0, NG=1.", "Watch: OK=0, NG=2.", "Watch: OK=0, NG=3."},
         1},
    };
    for (const Case& c : cases) {
        Sim sim(c.sim);
        const CliRun r = RunCli(
            Cat({"watch", "--chip", Chip, bin, "--auto-detect", "--limit", "3", "--channels", c.channel},
                PortArgs(sim.paths)));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(WatchLines(r.out), c.counts) << r.out;
        EXPECT_EQ(Count(r.out, "Progrmming Completed"), 3u) << r.out;
        EXPECT_EQ(r.Has("Error=0x31!"), c.status != 0) << r.out;
        // The run ends with the limit: the ports close, no further chip is burned. (The
        // search's brief test-open may or may not show in the log: the simulator sees an
        // open and close only when it looks in between, so closes are not counted.)
        const std::string log = sim.Log();
        for (const char* programmer : {"programmer 1: ", "programmer 2: "}) {
            const size_t lastRequest = log.rfind(std::string(programmer) + "request ");
            ASSERT_NE(lastRequest, std::string::npos) << programmer << "was never asked\n" << log;
            EXPECT_NE(log.find(std::string(programmer) + "port closed by the program", lastRequest),
                      std::string::npos)
                << programmer << "still open after its last request\n"
                << log;
        }
    }
}

// Two programmers that burn their chips at the same moment still stop at the limit: the
// count never passes it, and no chip beyond it is burned.
TEST_F(CliPty, WatchOnTwoProgrammersStopsAtExactlyTheLimit) {
    for (const char* limit : {"1", "3", "4"}) {
        SCOPED_TRACE(limit);
        Sim sim({"--insert-every", "100"});
        const CliRun r = RunCli(
            Cat({"watch", "--chip", Chip, bin, "--auto-detect", "--limit", limit}, PortArgs(sim.paths)));
        const int n = std::stoi(limit);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::string> counts;
        for (int k = 1; k <= n; ++k)
            counts.push_back("Watch: OK=" + std::to_string(k) + ", NG=0.");
        EXPECT_EQ(WatchLines(r.out), counts) << r.out;
        EXPECT_EQ(Count(r.out, "Progrmming Completed"), static_cast<size_t>(n)) << r.out;
    }
}

TEST_F(CliPty, WatchStopsOnInterruptWithTheCountsInItsLog) {
    Sim sim({"--insert-every", "100"});
    const fs::path log = dir / "watch.log";
    CliProcess p(
        Cat({"watch", "--chip", Chip, bin, "--auto-detect", "--log", log.string()}, PortArgs(sim.paths)));
    ASSERT_TRUE(p.ReadUntil("C2: Channel 2 : OK=2, NG=0.")) << p.run.out << p.run.err;
    ASSERT_TRUE(p.ReadUntil("C1: Channel 1 : OK=2, NG=0.")) << p.run.out << p.run.err;
    kill(p.pid, SIGINT);
    const CliRun r = p.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Interrupted"), std::string::npos);
    EXPECT_FALSE(WatchLines(r.out).empty()) << r.out;
    EXPECT_GE(Count(r.out, "Progrmming Completed"), 4u);
    EXPECT_EQ(Count(r.out, "Progrmming Completed : Successed"), Count(r.out, "Progrmming Completed"))
        << r.out;
    // The log holds the pane's lines as standard output showed them, without the counts.
    std::string pane;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Watch: ", 0) != 0) pane += line + "\n";
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text, pane);
    EXPECT_NE(text.find("C1: Channel 1 : OK=2, NG=0."), std::string::npos);
}

// ---- the chip says what it is ---------------------------------------------------------

TEST_F(CliPty, DetectNamesTheMakerAndTheMatchingChipsOrTheEmptySocket) {
    struct Case {
        std::vector<std::string> sim;
        const char* chip;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // The simulated chip is the chosen one: GigaDevice, and the rows that share its ID.
        {{},
         "GD25Q10xx",
         0,
         {"ID=0x40,0xC8,", "Chip ID: maker 0xC8 (GigaDevice), device 0x40;", "GD25Q10xx, GD25Q20x"}},
        {{"--chip-id", "0xEF,0x40"}, "GD25Q10xx", 0, {"maker 0xEF (Winbond)", "chips with this ID: none."}},
        {{"--chip-id", "0x9A,0x11"}, "GD25Q10xx", 0, {"maker 0x9A (maker not in the JEDEC table)"}},
        {{"--empty-socket"},
         "GD25Q10xx",
         1,
         {"ID=0x00,0x00,", "No chip, or a bad contact: the ID reads 0x00,0x00."}},
        {{"--chip-id", "0xFF,0xFF"},
         "SST25VF040x",
         1,
         {"No chip, or a bad contact: the ID reads 0xFF,0xFF."}},
    };
    for (const Case& c : cases) {
        Sim sim(c.sim, 1);
        ASSERT_EQ(sim.paths.size(), 1u);
        const CliRun r = RunCli(Cat({"detect", "--chip", c.chip}, PortArgs(sim.paths)));
        EXPECT_EQ(r.status, c.status) << c.chip << "\n" << r.out << r.err;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(r.Has(line)) << line << "\n" << r.out;
        // A script reading the JSON is told the same as by the status.
        const CliRun j = RunCli(Cat({"detect", "--json", "--chip", c.chip}, PortArgs(sim.paths)));
        EXPECT_EQ(j.status, c.status);
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(j.out)).object();
        EXPECT_EQ(o["result"].toString().toStdString(), c.status == 0 ? "success" : "failed") << j.out;
    }
}

TEST_F(CliPty, CheckIdRefusesAnEmptySocketOrAnotherChipAndSendsItNoErase) {
    struct Case {
        std::vector<std::string> sim;
        const char* chip;
        int status;
        const char* refusal; // on channel 2, or nullptr when both go on
    };
    const Case cases[] = {
        {{}, "GD25Q10xx", 0, nullptr},
        {{"--empty-socket=2"},
         "GD25Q10xx",
         1,
         "No chip, or a bad contact, on channel 2: nothing was erased or written."},
        {{"--chip-id", "2:0xEF,0x40"},
         "GD25Q10xx",
         1,
         "The chip's ID 0xEF,0x40 is not that of GD25Q10xx (0xC8,0x40): nothing was erased or written."},
        // A row without ID bytes has nothing to contradict: only the empty socket stops it.
        {{"--chip-id", "2:0xEF,0x40"}, Chip, 0, nullptr},
        {{"--empty-socket=2"}, Chip, 1, "No chip, or a bad contact, on channel 2"},
    };
    {
        // An EEPROM has no JEDEC ID to check: a usage error, before anything is sent.
        Sim sim({});
        const std::string small = (dir / "small.bin").string();
        std::ofstream(small, std::ios::binary) << std::string(256, '\x5A');
        const size_t before = sim.Log().size();
        const CliRun r =
            RunCli(Cat({"program", "--check-id", "--chip", "24xx02", small}, PortArgs(sim.paths)));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("24xx02 has no JEDEC ID to read."), std::string::npos) << r.err;
        EXPECT_EQ(sim.LogSince(before).find("request 2"), std::string::npos);
    }
    for (const Case& c : cases) {
        Sim sim(c.sim);
        ASSERT_EQ(sim.paths.size(), 2u);
        const CliRun r = RunCli(Cat({"erase", "--check-id", "--chip", c.chip}, PortArgs(sim.paths)));
        EXPECT_EQ(r.status, c.status) << c.chip << "\n" << r.out << r.err;
        const std::string& log = sim.Log();
        // Identification, Read ID, then the erase: a refused programmer never gets the third.
        EXPECT_NE(log.find("programmer 1: request 3"), std::string::npos) << log;
        EXPECT_EQ(log.find("programmer 2: request 3") == std::string::npos, c.refusal != nullptr) << log;
        if (c.refusal) {
            EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        }
    }
}

// ---- ports that say why ------------------------------------------------------------------

// A process that holds path open until it is killed.
struct Holder {
    pid_t pid = -1;
    explicit Holder(const std::string& path) {
        pid = fork();
        if (pid == 0) {
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
            if (fd < 0) _exit(1);
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until its open is visible in /proc.
        for (int i = 0; i < 100; ++i) {
            std::error_code ec;
            bool seen = false;
            for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
                seen |= fs::read_symlink(e.path(), ec) == fs::path(path);
            if (seen) break;
            usleep(20000);
        }
    }
    ~Holder() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

TEST_F(CliPty, ANamedPortThatCannotBeUsedIsStatusThreeWithItsReasonAndFix) {
    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u);
    const std::string plain = (dir / "plain.txt").string();
    std::ofstream(plain) << "x";
    struct Case {
        std::string port;
        std::string reason;
    };
    const Case cases[] = {
        {"/dev/tqv-no-such-port",
         "Port /dev/tqv-no-such-port cannot be used: it does not exist. Plug the programmer in"},
        {"/dev/null", "Port /dev/null cannot be used: it is not a serial device."},
        {plain, "Port " + plain + " cannot be used: it is not a serial device."},
    };
    for (const Case& c : cases) {
        const CliRun r = RunCli({"list", "--port", sim.paths[0], "--port", c.port});
        EXPECT_EQ(r.status, 3) << c.port << "\n" << r.out << r.err;
        EXPECT_EQ(Count(r.err, c.reason), 1u) << r.err;
    }
    {
        const Holder holder(sim.paths[1]);
        const size_t before = sim.Log().size();
        const CliRun r = RunCli(Cat({"erase", "--chip", Chip}, PortArgs(sim.paths)));
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        const std::string reason = "Port " + sim.paths[1] +
                                   " cannot be used: it is held by another program (sleep, process " +
                                   std::to_string(holder.pid) + "). Close that program";
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        // Programmer 1 is asked who it is, and nothing more.
        EXPECT_EQ(Count(sim.LogSince(before), ": request "), 1u) << sim.LogSince(before);

        // In the other edition, the same reason in its own words.
        const CliRun cn = RunCli({"list", "--cn", "--port", sim.paths[1]});
        EXPECT_EQ(cn.status, 3);
        EXPECT_NE(cn.err.find("已被其他程序占用（sleep，进程号" + std::to_string(holder.pid) + "）"),
                  std::string::npos)
            << cn.err;
    }
}

TEST_F(CliPty, APortThisUserMayNotOpenSaysToJoinDialout) {
    if (access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is needed to run as a user who is not root";
    Sim sim({}, 1);
    ASSERT_EQ(sim.paths.size(), 1u);
    ASSERT_EQ(chmod(sim.paths[0].c_str(), 0), 0);
    // Root opens any port; the operator this is for is not root.
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"};
    CliProcess p({"list", "--port", sim.paths[0]}, asNobody);
    const CliRun r = p.Wait();
    if (r.status == 127 || r.err.find("setpriv") != std::string::npos)
        GTEST_SKIP() << "cannot drop privileges here: " << r.err;
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("Port " + sim.paths[0] +
                         " cannot be used: permission denied. Add yourself to the dialout group"),
              std::string::npos)
        << r.err;

    CliProcess d({"doctor", "--port", sim.paths[0]}, asNobody);
    const CliRun dr = d.Wait();
    EXPECT_EQ(dr.status, 3) << dr.out;
    EXPECT_NE(dr.out.find(sim.paths[0] + "  c--------- root:"), std::string::npos) << dr.out;
    EXPECT_NE(dr.out.find("you may not open it"), std::string::npos) << dr.out;
    EXPECT_NE(dr.out.find("problem: Port " + sim.paths[0] + " cannot be used: permission denied."),
              std::string::npos)
        << dr.out;
}

TEST_F(CliPty, DoctorPassesOnlyWhenAProgrammerAnswers) {
    Sim sim({"--loader=2"});
    ASSERT_EQ(sim.paths.size(), 2u);
    const CliRun ok = RunCli({"doctor", "--port", sim.paths[0], "--port", sim.paths[1]});
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("ok: a programmer answers: TolvanQV-Zeza V3.10"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("problem: a programmer in its loader mode answers: TolvanQV"), std::string::npos)
        << ok.out;
    EXPECT_NE(ok.out.find("Your groups: "), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("ModemManager:"), std::string::npos) << ok.out;
    // The tests run in a directory without the image.
    EXPECT_NE(ok.out.find("missing: programmers cannot be upgraded"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("Result: 1 programmer(s) can be used."), std::string::npos) << ok.out;

    const CliRun none = RunCli({"doctor", "--port", sim.paths[1], "--port", "/dev/tqv-no-such-port"});
    EXPECT_EQ(none.status, 3) << none.out;
    EXPECT_NE(none.out.find("problem: Port /dev/tqv-no-such-port cannot be used: it does not exist."),
              std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("Result: no programmer can be used."), std::string::npos) << none.out;
    {
        const Holder holder(sim.paths[0]);
        const CliRun busy = RunCli({"doctor", "--port", sim.paths[0]});
        EXPECT_EQ(busy.status, 3) << busy.out;
        EXPECT_NE(busy.out.find("(sleep, process " + std::to_string(holder.pid) + ")"), std::string::npos)
            << busy.out;
    }
}

TEST(CliHelp, EveryCommandHasHelp) {
    for (const char* command : {"list", "chips", "auto", "program", "verify", "download", "erase", "blank",
                                "id", "read", "write-address", "watch", "firmware", "detect", "doctor"}) {
        const CliRun r = RunCli({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find(std::string("Usage: tolvanqv-cli ") + command), std::string::npos) << r.out;
    }
    const CliRun chips = RunCli({"chips", "w25x05*"});
    EXPECT_EQ(chips.status, 0);
    EXPECT_EQ(chips.out, "W25x05xx         Winbond | 64 KiB | SPI flash 0x07 | 3.3V\n");
}

// ---- production records ----------------------------------------------------------------

class CliRecords : public CliPty {
protected:
    void SetUp() override {
        CliPty::SetUp();
        db = (dir / "records.sqlite").string();
        setenv("TOLVANQV_RECORDS_DB", db.c_str(), 1);
        unsetenv("TOLVANQV_RECORDS");
    }
    std::vector<QJsonObject> Records(std::vector<std::string> filters = {}) {
        const CliRun r = RunCli(Cat({"records", "--json"}, filters));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<QJsonObject> out;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            QJsonParseError e{};
            out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line), &e).object());
            EXPECT_EQ(e.error, QJsonParseError::NoError) << line;
        }
        return out;
    }
    std::string db;
};

TEST_F(CliRecords, EachChipOfARunIsOnRecordWithEveryField) {
    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u);
    const std::string who = "O'Brien \"night\"; shift";
    const CliRun r = RunCli(
        Cat({"auto", "--chip", Chip, "--operator", who, "--station", "st,1", bin}, PortArgs(sim.paths)));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<QJsonObject> recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        const QJsonObject& o = recs[static_cast<size_t>(n - 1)];
        EXPECT_EQ(o["channel"].toInt(), n);
        EXPECT_EQ(o["port"].toString().toStdString(), sim.paths[static_cast<size_t>(n - 1)]);
        EXPECT_EQ(o["operator"].toString().toStdString(), who);
        EXPECT_EQ(o["station"].toString(), "st,1");
        EXPECT_EQ(o["job"].toString(), "image.bin");
        EXPECT_EQ(o["image"].toString(), "image.bin");
        EXPECT_EQ(o["chip"].toString(), Chip);
        EXPECT_EQ(o["family"].toString(), "SPI flash 0x07");
        EXPECT_EQ(o["operation"].toString(), "auto");
        EXPECT_EQ(o["identification"].toString(), "TolvanQV-Zeza V3.10");
        EXPECT_EQ(o["firmware"].toString(), "V3.10");
        EXPECT_EQ(o["result"].toString(), "ok");
        EXPECT_EQ(o["text"].toString(), "Operation Success!");
        EXPECT_TRUE(o["code"].isNull());
        EXPECT_EQ(o["cause"].toString(), "");
        EXPECT_TRUE(o["acc"].toString().startsWith("ACC CheckSum : 0x")) << o["acc"].toString().toStdString();
        EXPECT_TRUE(o["crc"].toString().startsWith("CRC CheckSum : 0x"));
        const QByteArray bytes(reinterpret_cast<const char*>(image.data()),
                               static_cast<qsizetype>(image.size()));
        EXPECT_EQ(o["image_sha256"].toString(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        const QDateTime start = QDateTime::fromString(o["start"].toString(), Qt::ISODateWithMs);
        const QDateTime end = QDateTime::fromString(o["end"].toString(), Qt::ISODateWithMs);
        ASSERT_TRUE(start.isValid() && end.isValid());
        EXPECT_EQ(start.timeSpec(), Qt::UTC);
        EXPECT_LE(start, end);
        EXPECT_LT(std::llabs(start.secsTo(QDateTime::currentDateTimeUtc())), 120);
        EXPECT_GE(o["elapsed_ms"].toInteger(), 0);
    }

    // A failed chip: its code, text and cause as the run showed them.
    Sim bad({"--fault", "2:error=verify:0x21"});
    ASSERT_EQ(bad.paths.size(), 2u);
    const CliRun f = RunCli(Cat({"auto", "--chip", Chip, "--job", "lot 7", bin}, PortArgs(bad.paths)));
    EXPECT_EQ(f.status, 1);
    const std::vector<QJsonObject> ng = Records({"--result", "ng"});
    ASSERT_EQ(ng.size(), 1u);
    EXPECT_EQ(ng[0]["channel"].toInt(), 2);
    EXPECT_EQ(ng[0]["job"].toString(), "lot 7");
    EXPECT_EQ(ng[0]["code"].toInt(), 0x21);
    EXPECT_EQ(ng[0]["cause"].toString(), "status");
    EXPECT_EQ(Records({"--job", "lot 7"}).size(), 2u);
    EXPECT_EQ(Records({"--station", "st,1"}).size(), 2u);

    // CSV: one heading and a line per chip, the comma in the station quoted.
    const CliRun csv = RunCli({"records", "--csv", "--station", "st,1"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(Count(csv.out, "\r\n"), 3u) << csv.out;
    EXPECT_EQ(Count(csv.out, ",\"st,1\","), 2u) << csv.out;
    EXPECT_EQ(Count(csv.out, "\"O'Brien \"\"night\"\"; shift\""), 2u) << csv.out;
}

// The ledger of a line: each chip's record holds the number it was burned with, and a
// number can be looked up.
TEST_F(CliRecords, EachChipsRecordHoldsItsOwnSerialNumber) {
    Sim sim({});
    ASSERT_EQ(sim.paths.size(), 2u);
    for (int run = 0; run < 2; ++run) {
        const CliRun r = RunCli(Cat({"auto", "--chip", Chip, "--erase", "--online-sn", "--sn-initial",
                                     run == 0 ? "0x1000" : "0x1002", bin},
                                    PortArgs(sim.paths)));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::vector<QJsonObject> recs = Records();
    ASSERT_EQ(recs.size(), 4u);
    std::set<qint64> numbers;
    for (const QJsonObject& o : recs)
        numbers.insert(o["serial"].toInteger(-1));
    EXPECT_EQ(numbers, (std::set<qint64>{0x1000, 0x1001, 0x1002, 0x1003}));
    const std::vector<QJsonObject> one = Records({"--serial", "0x1001"});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["serial"].toInteger(), 0x1001);
    // A command that burns no image burns no number.
    ASSERT_EQ(RunCli(Cat({"erase", "--chip", Chip}, PortArgs(sim.paths))).status, 0);
    const std::vector<QJsonObject> all = Records();
    ASSERT_EQ(all.size(), 6u);
    for (const QJsonObject& o : all) {
        if (o["operation"].toString() == "erase") {
            EXPECT_TRUE(o["serial"].isNull());
        }
    }
}

TEST_F(CliRecords, SummaryShowsTheYieldOfTheRunsByJobStationAndChannel) {
    Sim good({});
    ASSERT_EQ(good.paths.size(), 2u);
    ASSERT_EQ(RunCli(Cat({"auto", "--chip", Chip, "--station", "st,1", bin}, PortArgs(good.paths))).status,
              0);
    Sim bad({"--fault", "2:error=verify:0x21"});
    ASSERT_EQ(bad.paths.size(), 2u);
    ASSERT_EQ(
        RunCli(Cat({"auto", "--chip", Chip, "--station", "st,1", "--job", "lot 7", bin}, PortArgs(bad.paths)))
            .status,
        1);
    const std::string today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toStdString();

    const CliRun json = RunCli({"records", "summary", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<QJsonObject> rows;
    std::istringstream lines(json.out);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    ASSERT_EQ(rows.size(), 4u) << json.out;
    struct Want {
        const char* job;
        int channel, ok, ng;
        double rate;
    };
    const Want want[] = {{"image.bin", 1, 1, 0, 1.0},
                         {"image.bin", 2, 1, 0, 1.0},
                         {"lot 7", 1, 1, 0, 1.0},
                         {"lot 7", 2, 0, 1, 0.0}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["day"].toString().toStdString(), today);
        EXPECT_EQ(rows[i]["job"].toString(), want[i].job);
        EXPECT_EQ(rows[i]["chip"].toString(), Chip);
        EXPECT_EQ(rows[i]["station"].toString(), "st,1");
        EXPECT_EQ(rows[i]["channel"].toInt(), want[i].channel);
        EXPECT_EQ(rows[i]["ok"].toInt(), want[i].ok);
        EXPECT_EQ(rows[i]["ng"].toInt(), want[i].ng);
        EXPECT_EQ(rows[i]["unfinished"].toInt(), 0);
        EXPECT_EQ(rows[i]["total"].toInt(), 1);
        EXPECT_DOUBLE_EQ(rows[i]["rate"].toDouble(), want[i].rate);
    }

    // The filters of the list: one job, then only the failures.
    const CliRun csv = RunCli({"records", "summary", "--csv", "--job", "lot 7"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "day,job,chip,station,channel,ok,ng,unfinished,total,rate\r\n" + today + ",lot 7," +
                           Chip + ",\"st,1\",1,1,0,0,1,1.0000\r\n" + today + ",lot 7," + Chip +
                           ",\"st,1\",2,0,1,0,1,0.0000\r\n");
    const CliRun ng = RunCli({"records", "summary", "--csv", "--result", "ng"});
    EXPECT_EQ(Count(ng.out, "\r\n"), 2u) << ng.out;

    // The table ends with the total of what it shows.
    const CliRun table = RunCli({"records", "summary"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> text;
    std::istringstream tl(table.out);
    for (std::string line; std::getline(tl, line);)
        text.push_back(line);
    ASSERT_EQ(text.size(), 6u) << table.out;
    EXPECT_EQ(text[0].rfind("day", 0), 0u) << text[0];
    EXPECT_EQ(text[5].rfind("total", 0), 0u) << text[5];
    EXPECT_NE(text[5].find(" 3 "), std::string::npos) << text[5];
    EXPECT_NE(text[5].find("75.0%"), std::string::npos) << text[5];
    EXPECT_EQ(text[4].substr(text[4].size() - 7), "   0.0%") << text[4];
}

TEST_F(CliRecords, AChipCutOffByKillIsUnfinishedAtTheNextStart) {
    // The programmer falls silent mid-chip: the run waits for its time-out, and is
    // killed while it waits.
    Sim sim({"--fault", "silence-after=4"}, 1);
    ASSERT_EQ(sim.paths.size(), 1u);
    {
        CliProcess p(Cat({"auto", "--chip", Chip, bin}, PortArgs(sim.paths)));
        ASSERT_TRUE(p.ReadUntil("Find Device")) << p.run.out;
        usleep(500 * 1000);
        kill(p.pid, SIGKILL);
        EXPECT_EQ(p.Wait().status, -1);
    }
    const std::vector<QJsonObject> recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]["result"].toString(), "unfinished");
    EXPECT_EQ(recs[0]["operation"].toString(), "auto");
    EXPECT_EQ(recs[0]["chip"].toString(), Chip);
    // The next run's chips join it; the cut-off one is not recorded twice.
    Sim good({}, 1);
    ASSERT_EQ(RunCli(Cat({"auto", "--chip", Chip, bin}, PortArgs(good.paths))).status, 0);
    const std::vector<QJsonObject> after = Records();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["result"].toString(), "unfinished");
    EXPECT_EQ(after[1]["result"].toString(), "ok");
}

// ---- the serial-number ledger of a line ----------------------------------------------

// Two stations of a line at once, two programmers each, one job on the line's server:
// every chip has its own number, none is skipped, and every chip is on record.
TEST_F(CliRecords, TwoStationsOnOneJobNeverBurnOneNumberTwiceNorSkipOne) {
    const char* url = std::getenv("TQV_TEST_PG_URL");
    if (!url || !*url) GTEST_SKIP() << "no PostgreSQL server: the test command starts one (TQV_TEST_PG_URL)";
    constexpr int Runs = 50; // chips per programmer
    const std::string job = "two stations 'A'; " + std::to_string(getpid()) + "-" +
                            std::to_string(QDateTime::currentMSecsSinceEpoch());
    Sim simA({}), simB({});
    ASSERT_EQ(simA.paths.size(), 2u);
    ASSERT_EQ(simB.paths.size(), 2u);
    // A station: a shell loop of runs, as a line's script would drive it, with its own
    // local database; it stops at the first run that fails.
    const auto station = [&](const char* name, const Sim& sim) {
        const std::string own = (dir / (std::string(name) + ".sqlite")).string();
        std::string run = "TOLVANQV_RECORDS_DB='" + own + "' '" + CliPath + "' auto --chip " + Chip +
                          " --erase --online-sn --sn-initial 0x1000 --sn-step 1" +
                          " --sn-address 0x100 --station " + name + " --records '" + url + "' --job \"$JOB\"";
        for (const std::string& p : sim.paths)
            run += " --port " + p;
        run += " '" + bin + "' >/dev/null || exit 1";
        std::vector<std::string> args{"/bin/sh", "-c",
                                      "i=0; while [ $i -lt " + std::to_string(Runs) + " ]; do " + run +
                                          "; i=$((i+1)); done"};
        int out = -1, err = -1;
        setenv("JOB", job.c_str(), 1);
        const pid_t pid = Spawn(args, out, err);
        close(out);
        fcntl(err, F_SETFL, O_NONBLOCK);
        return std::make_pair(pid, err);
    };
    const auto started = std::chrono::steady_clock::now();
    const auto [a, aErr] = station("station-a", simA);
    const auto [b, bErr] = station("station-b", simB);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The simulators' verbose logs are read as they come, or a full pipe would stop them.
    std::string errors;
    std::map<pid_t, int> running{{a, aErr}, {b, bErr}};
    const auto deadline = started + std::chrono::seconds(200);
    while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds{{simA.err, POLLIN, 0}, {simB.err, POLLIN, 0}};
        for (const auto& [pid, err] : running)
            fds.push_back({err, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 100) > 0) {
            Drain(simA.err, simA.log);
            Drain(simB.err, simB.log);
        }
        for (auto it = running.begin(); it != running.end();) {
            Drain(it->second, errors);
            int status = -1;
            if (waitpid(it->first, &status, WNOHANG) != it->first) {
                ++it;
                continue;
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
            close(it->second);
            it = running.erase(it);
        }
    }
    for (const auto& [pid, err] : running) {
        ADD_FAILURE() << "a station still runs after 200 s: " << errors;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(err);
    }
    ASSERT_TRUE(running.empty());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 120) << "the two stations took " << seconds << " s";

    const CliRun list = RunCli({"records", "--records", url, "--job", job, "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::vector<QJsonObject> recs = JsonLines(list.out);
    ASSERT_EQ(recs.size(), 4u * Runs);
    std::set<qint64> numbers;
    std::map<std::string, int> perStation;
    for (const QJsonObject& o : recs) {
        EXPECT_EQ(o["result"].toString(), "ok");
        const qint64 serial = o["serial"].toInteger(-1);
        EXPECT_TRUE(numbers.insert(serial).second) << "0x" << std::hex << serial << " burned twice";
        ++perStation[o["station"].toString().toStdString() + "/" + std::to_string(o["channel"].toInt())];
    }
    ASSERT_EQ(numbers.size(), 4u * Runs);
    EXPECT_EQ(*numbers.begin(), 0x1000);
    EXPECT_EQ(*numbers.rbegin(), 0x1000 + 4 * Runs - 1); // so none skipped
    EXPECT_EQ(
        perStation,
        (std::map<std::string, int>{
            {"station-a/1", Runs}, {"station-a/2", Runs}, {"station-b/1", Runs}, {"station-b/2", Runs}}));
    // The chips hold what their records say: the last one of each programmer.
    for (const Sim* sim : {&simA, &simB})
        for (size_t i = 0; i < 2; ++i) {
            const fs::path out = dir / "back.bin";
            const CliRun r = RunCli(
                {"read", "--chip", Chip, "-o", out.string(), "--size", "data", bin, "--port", sim->paths[i]});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<uint8_t> got = ReadAll(out);
            ASSERT_GE(got.size(), 0x104u);
            const qint64 number = got[0x100] | got[0x101] << 8 | got[0x102] << 16 | qint64{got[0x103]} << 24;
            EXPECT_TRUE(numbers.count(number)) << number;
        }
}

} // namespace
} // namespace tqv
