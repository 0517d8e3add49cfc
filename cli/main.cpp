// tolvanqv-cli: the operations of the programmer windows from the command line, for
// production lines that script their programming.

#include "cli/doctor.h"
#include "cli/entry.h"
#include "cli/options.h"
#include "cli/records_command.h"
#include "cli/session.h"
#include "core/errors.h"
#include "core/texts.h"

#include <QCoreApplication>

#include "tqv_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// "serve" is a program of its own, tolvanqv-serve, with the same command line: the web
// server's libraries (Qt Network and HTTP Server, and what they load) would otherwise be
// loaded at the start of every run of an operation, about a millisecond and a half of it.
// It stands beside this program in a build, and in the package's libexec folder.
int ExecServe(char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    int why = ENOENT;
    if (!ec)
        for (const fs::path& serve : {here / "tolvanqv-serve", here / TQV_SERVE_DIR / "tolvanqv-serve"}) {
            execv(serve.c_str(), argv);
            why = errno;
        }
    std::fprintf(stderr, "tolvanqv-cli: cannot start tolvanqv-serve, which serves the page: %s\n", std::strerror(why));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tqv::cli;
    const std::optional<Options> parsed = ParseCommandLine(argc, argv);
    if (!parsed) return 2;
    const Options& options = *parsed;
    if (options.help) {
        std::fputs(HelpText(options.command).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tolvanqv-cli %s\n", tqv::ProgramVersion);
        return 0;
    }
    if (options.command == Command::Chips) return ListChips(options);
    if (options.command == Command::Serve) return ExecServe(argv);

    // Ctrl-C and a jig's stop arrive as events of the loop.
    const int sigFd = BlockStopSignals();

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QString::fromUtf8(tqv::msg::AppTitle.en));
    if (options.command == Command::Records) return ListRecords(options);
    if (options.command == Command::Doctor) return RunDoctor(options);
    return RunSession(options, sigFd);
}
