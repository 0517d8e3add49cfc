#pragma once
// What the system says about a serial port: why it cannot be opened, who holds it, and
// the facts a set-up check shows (owner, group, mode, whether this user may open it).
// Plain POSIX and /proc; nothing here keeps the port open.

#include "core/port_trouble.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tqv {

struct PortHolder {
    int pid = 0;
    std::string name; // the process's command name
};

// Another process that has the port open: the serial lock file a Qt program leaves
// (LCK..name in the lock directories) when its process still runs, else an open file
// of any process this user may look into. This process itself is never the holder.
std::optional<PortHolder> FindPortHolder(const std::string& path);

// The device files other processes have open, by their resolved path, each with the
// first process found holding it: the open files of every process this user may look
// into, in one pass over /proc. The pass costs a couple of milliseconds, nearly all of it
// in the kernel's threads, so the ports of one listing share it.
using OpenDevices = std::map<std::string, int>;
OpenDevices ListOpenDevices();

// As above, with the open files of an earlier pass.
std::optional<PortHolder> FindPortHolder(const std::string& path, const OpenDevices& open);

// Why the port cannot be used, found with the system's own calls: missing, not a serial
// device, permission denied, or busy with its holder. Unknown when the port opens.
PortTrouble DiagnosePort(const std::string& path);

struct PortFacts {
    std::string path;
    bool exists = false;
    bool charDevice = false;
    uid_t owner = 0;
    gid_t group = 0;
    std::string ownerName, groupName;
    mode_t mode = 0;      // the permission bits
    bool mayOpen = false; // read and write allowed for this user, as the system checks it
};

PortFacts InspectPort(const std::string& path);

// "crw-rw----" style, for the permission bits of a character device.
std::string ModeText(mode_t mode);

// The names of this user's groups (the process's supplementary groups and its own).
std::vector<std::string> UserGroups();

} // namespace tqv
