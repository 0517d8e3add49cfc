/*
 * Goes through the candidate ports, the user's groups, a running ModemManager and the firmware
 * image, and prints what it finds on standard output. A port that opens is sent the identification
 * query, and the reply sorts it into usable programmer, loader or silence. Where permission was
 * refused and the user is not in the port's group, that group is kept for the groups section. Only
 * the number of usable programmers decides the verdict and the exit status.
 */
#include "cli/doctor.h"

#include "cli/headless_seams.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/texts.h"
#include "data/firmware_image.h"
#include "link/codec.h"
#include "link/discovery.h"
#include "link/protocol.h"
#include "platform/port_check.h"
#include "platform/serial_port_qt.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tqv::cli {

namespace {

// A reply comes within a few milliseconds of the query.
constexpr int AnswerMs = 500;

// What answers on a free port: the identification text, or nothing.
std::string AskWhoIsThere(const std::string& path) {
    QSerialPort port;
    port.setPortName(QString::fromStdString(path));
    if (!port.open(QIODevice::ReadWrite)) return {};
    DropModemLines(port);
    port.setBaudRate(2000000);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::TwoStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // write only queues the bytes; with no event loop running, the blocking wait below sends them.
    port.write(reinterpret_cast<const char*>(IdentifyQuery.data()),
               static_cast<qint64>(IdentifyQuery.size()));
    std::vector<uint8_t> input;
    std::vector<uint8_t> packet(8192);
    QElapsedTimer clock;
    clock.start();
    // Each wait lasts up to 50 ms and the deadline is tested between waits, so a silent port takes
    // roughly 500 to 550 ms.
    while (clock.elapsed() < AnswerMs) {
        if (!port.waitForReadyRead(50)) continue;
        const QByteArray chunk = port.readAll();
        input.insert(input.end(), chunk.begin(), chunk.end());
        if (input.size() > 65536) break; // a talker, not a programmer
        size_t length = input.size();
        size_t decoded = 0;
        // One chunk may hold part of a frame or several frames. DecodeFrame gets input.data() on
        // every pass, so it must move the unread bytes to the front and lower length to their
        // count; an incomplete frame stays in input for the next chunk.
        while (length > 0) {
            const size_t before = length;
            const uint8_t r = DecodeFrame(input.data(), length, packet.data(), packet.size(), decoded);
            if (r == DecodeIncomplete) break;
            if (r == DecodeOk) {
                std::string text = ShortIdent;
                if (MatchIdentText(packet.data(), decoded, text, 24) == 0) {
                    port.close();
                    return text;
                }
            }
            // A pass that used up no bytes would repeat forever, so the loop goes back to waiting
            // for input.
            if (length >= before) break;
        }
        input.resize(length);
    }
    port.close();
    return {};
}

// Compares name with the comm entry of each numeric /proc directory. Linux cuts comm to 15
// characters, so a longer name would not match; "ModemManager" has 12. If /proc cannot be opened
// the list is empty, which the caller reports as not running.
std::vector<int> ProcessesNamed(const std::string& name) {
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // An entry such as "self" stops strtol at its first letter and is skipped; "1234" is read
        // to its end.
        if (*end != '\0' || pid <= 0) continue;
        // A process may end between readdir and this open; getline then fails and it is left out.
        std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) pids.push_back(static_cast<int>(pid));
    }
    closedir(proc);
    return pids;
}

class Report {
public:
    void Heading(const std::string& text) { std::printf("%s\n", text.c_str()); }
    void Ok(const std::string& text) { std::printf("  ok: %s\n", text.c_str()); }
    void Note(const std::string& text) { std::printf("  note: %s\n", text.c_str()); }
    void Problem(const std::string& text, const std::string& fix) {
        ++problems;
        std::printf("  problem: %s\n", text.c_str());
        if (!fix.empty()) std::printf("    fix: %s\n", fix.c_str());
    }
    int problems = 0;
};

} // namespace

int RunDoctor(const Options& o) {
    const Edition e = o.chinese ? Edition::Chinese : Edition::English;
    Report r;
    CliPortSource source(o.ports);
    const std::vector<std::string> ports = source.ListCandidates();
    const std::vector<std::string> groups = UserGroups();
    const bool root = geteuid() == 0;

    r.Heading(o.ports.empty() && !std::getenv("TOLVANQV_PORTS")
                  ? msg::DoctorPortsUsb.en
                  : (!o.ports.empty() ? msg::DoctorPortsNamed.en : msg::DoctorPortsListed.en));
    if (ports.empty()) r.Problem(msg::DoctorNoPorts.en, msg::DoctorNoPortsFix.en);
    int usable = 0;
    std::vector<std::string> deniedGroups;
    for (const std::string& path : ports) {
        const PortFacts f = InspectPort(path);
        if (f.exists)
            std::printf("  %s  %s %s:%s  %s\n", path.c_str(), ModeText(f.mode).c_str(), f.ownerName.c_str(),
                        f.groupName.c_str(), f.mayOpen ? msg::DoctorMayOpen.en : msg::DoctorMayNotOpen.en);
        else
            std::printf("  %s\n", path.c_str());
        if (!source.TestOpen(path)) {
            const PortTrouble t = source.Diagnose(path);
            r.Problem(PortTroubleText(path, t, e), {});
            // The group is noted only where the port exists and the user's groups do not already
            // hold it; other refusals get just the text printed above.
            if (t.fault == PortFault::PermissionDenied && f.exists &&
                std::find(groups.begin(), groups.end(), f.groupName) == groups.end())
                deniedGroups.push_back(f.groupName);
            continue;
        }
        const std::string ident = AskWhoIsThere(path);
        // rfind at position 0 is a prefix test, so whatever follows LongIdent does not matter. A
        // reply without that prefix still passed MatchIdentText and is reported as the loader.
        if (ident.rfind(LongIdent, 0) == 0) {
            ++usable;
            r.Ok(Fmt(msg::DoctorAnswers.en, ident.c_str()));
        } else if (!ident.empty()) {
            r.Problem(Fmt(msg::DoctorLoader.en, ident.c_str()), msg::DoctorLoaderFix.en);
        } else {
            r.Problem(msg::DoctorSilent.en, msg::DoctorSilentFix.en);
        }
    }

    std::string groupList;
    for (const std::string& g : groups)
        groupList += (groupList.empty() ? "" : " ") + g;
    r.Heading(Fmt(msg::DoctorGroups.en, groupList.c_str()));
    if (root) r.Note(msg::DoctorRoot.en);
    for (const std::string& g : deniedGroups)
        r.Problem(Fmt(msg::DoctorNotInGroup.en, g.c_str()), Fmt(msg::DoctorNotInGroupFix.en, g.c_str()));
    // Said only when nothing stronger was: the root note covers root, and a denied port has
    // already named the group it wants.
    if (deniedGroups.empty() && !root && std::find(groups.begin(), groups.end(), "dialout") == groups.end())
        r.Note(msg::DoctorNoDialout.en);

    r.Heading(msg::DoctorModemManager.en);
    const std::vector<int> mm = ProcessesNamed("ModemManager");
    if (mm.empty())
        r.Ok(msg::DoctorNoModemManager.en);
    else
        r.Problem(Fmt(msg::DoctorModemManagerRuns.en, mm.front()), msg::DoctorModemManagerFix.en);

    const std::string image = "TLxQVZeza.TFR";
    r.Heading(msg::DoctorFirmware.en);
    auto firmware = std::make_unique<FirmwareState>();
    try {
        if (LoadFirmwareImage(image, *firmware))
            r.Ok(Fmt(msg::DoctorFirmwareOk.en, firmware->VersionText().c_str()));
        else
            r.Problem(msg::DoctorFirmwareInvalid.en, msg::DoctorFirmwareFix.en);
    } catch (const FileError&) {
        r.Problem(msg::DoctorFirmwareMissing.en, msg::DoctorFirmwareFix.en);
    }

    r.Heading(usable > 0 ? Fmt(msg::DoctorVerdictOk.en, usable) : std::string(msg::DoctorVerdictNone.en));
    std::fflush(stdout);
    // A running ModemManager or a bad firmware image is reported, yet the status stays 0 as long
    // as one programmer answered.
    return usable > 0 ? 0 : 3;
}

} // namespace tqv::cli
