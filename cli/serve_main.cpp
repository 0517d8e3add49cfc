// tolvanqv-serve: "tolvanqv-cli serve", the line's live page, which tolvanqv-cli starts
// with its own command line.

#include "cli/entry.h"
#include "cli/options.h"
#include "cli/serve_command.h"
#include "core/texts.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace tqv::cli;
    const std::optional<Options> parsed = ParseCommandLine(argc, argv);
    if (!parsed) return 2;
    const Options& options = *parsed;
    if (options.command != Command::Serve || options.help || options.version) {
        std::fprintf(stderr, "tolvanqv-serve: started by \"tolvanqv-cli serve\"; try \"tolvanqv-cli serve --help\".\n");
        return 2;
    }
    // Ctrl-C and a jig's stop arrive as events of the loop.
    const int sigFd = BlockStopSignals();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QString::fromUtf8(tqv::msg::AppTitle.en));
    return RunServe(options, sigFd);
}
