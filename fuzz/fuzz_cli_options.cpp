// The command line of tolvanqv-cli, one argument a line: whatever the words, parsing ends
// in a usage error or the program's number error, or in options that hold together (a
// result filter the records know, a records list not both JSON and CSV, a help text for
// the command). A "project save" that parses is then run as the program runs it, into a
// file of this process, and what it wrote must load back as a project with the settings
// the options gave.

#include "app/project.h"
#include "app/station.h"
#include "cli/options.h"
#include "cli/session.h"
#include "core/errors.h"
#include "fuzz/fuzz_rig.h"
#include "tests/support/quiet_seams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tqv;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// The image a "project save" takes: a few lines of Intel HEX, written once.
const std::string& ImageFile() {
    static const std::string path = [] {
        std::string p = fuzz::ScratchDir() + "/image.hex";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) std::abort();
        std::fputs(":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n", f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Runs the session with its standard output and error on /dev/null: it says a line or
// two for every input. A fault inside still stops the run with its input kept.
int Quietly(const cli::Options& o) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
    Require(out >= 0 && err >= 0 && null >= 0, "the standard streams could be set aside");
    dup2(null, 1);
    dup2(null, 2);
    const int status = cli::RunSession(o, -1);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    close(null);
    return status;
}

// A save opens no port and starts no timer: it needs no event loop, so no Qt application.
void SaveAndLoad(cli::Options o) {
    // The files are this process's own, whatever the words named; nothing else is
    // written or read (no log, no firmware, no records).
    const std::string path = fuzz::ScratchDir() + "/saved.BNP";
    std::remove(path.c_str());
    o.project = path;
    o.image = ImageFile();
    o.logFile.clear();
    o.firmware.clear();
    o.records.reset();
    const int status = Quietly(o);
    Require(status == 0 || status == 1 || status == 2, "project save ends in 0, 1 or 2");
    if (status != 0) return;

    quiet::QuietWorld world;
    quiet::InertPort port1, port2;
    Seams seams{world, world, world, world, world, port1, port2, world};
    const auto st = std::make_unique<Station>(Edition::English, seams);
    st->InitRunState();
    bool loaded = false;
    st->Guarded([&] { loaded = LoadProjectFile(*st, path); });
    Require(loaded, "a saved project loads");
    const Panel& p = st->panel;
    Require(!p.MCUNameEdit.text.empty(), "a saved project names its chip");
    Require(p.CheckBoxAut.checked == o.autoDetect, "--auto-detect is saved");
    Require(p.CheckBoxSN.checked == o.SerialNumbers(), "serial numbers are saved on or off as given");
    if (o.SerialNumbers()) {
        Require(p.SNOrderChk.checked == o.snBigEndian, "--sn-big-endian is saved");
        Require(p.ChkBoxPCSN.checked == o.onlineSn, "--online-sn is saved");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty() && args.size() < 64) {
        const size_t end = text.find('\n');
        args.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    cli::Options o;
    try {
        o = cli::ParseOptions(args);
    } catch (const cli::UsageError& e) {
        Require(*e.what() != '\0', "a usage error says what is wrong");
        return 0;
    } catch (const ConversionError& e) {
        Require(*e.what() != '\0', "a number error says what is wrong");
        return 0;
    }
    Require(!cli::HelpText(o.command).empty(), "every command has its help");
    Require(o.command == cli::Command::None || *cli::CommandName(o.command) != '\0',
            "every command has its name");
    Require(!(o.json && o.csv), "a list is not both JSON and CSV");
    if (o.result)
        Require(*o.result == "ok" || *o.result == "ng" || *o.result == "unfinished" || *o.result == "running",
                "--result is one the records know");
    if (o.command == cli::Command::ProjectSave && !o.help && !o.version) SaveAndLoad(o);
    return 0;
}
