#include "platform/port_check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace tqv {

namespace {

std::string ProcessName(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool ProcessRuns(int pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The serial lock files of Qt and the uucp tradition: LCK.. and the device's name
// below /dev, its slashes made underscores, in the first lock directory that exists.
std::optional<PortHolder> LockFileHolder(const std::string& path) {
    std::string name = path.rfind("/dev/", 0) == 0 ? path.substr(5) : path;
    std::replace(name.begin(), name.end(), '/', '_');
    std::vector<std::string> dirs = {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
                                     "/var/spool/uucp"};
    const char* tmp = std::getenv("TMPDIR");
    dirs.emplace_back(tmp && *tmp ? tmp : "/tmp");
    for (const std::string& dir : dirs) {
        std::ifstream lock(dir + "/LCK.." + name);
        if (!lock) continue;
        std::string first;
        std::getline(lock, first);
        char* end = nullptr;
        const long pid = std::strtol(first.c_str(), &end, 10);
        if (end == first.c_str() || pid <= 0 || pid > INT_MAX) continue;
        const int p = static_cast<int>(pid);
        if (p == getpid() || !ProcessRuns(p)) continue; // a stale lock holds nothing
        return PortHolder{p, ProcessName(p)};
    }
    return std::nullopt;
}

std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// The open files of every process this user may look into, each device file's first
// holder; with only, the pass ends at the first holder of that path.
OpenDevices OpenDeviceFiles(const std::string* only) {
    OpenDevices found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    const int self = getpid();
    // Most entries are the kernel's own threads, with no open file: each process's fd
    // folder is opened relative to /proc and read with one call to the kernel where it
    // can, rather than through a stream that looks the folder up and asks its type first.
    alignas(8) char entries[16384];
    while (!(only && !found.empty())) {
        const dirent* e = readdir(proc);
        if (!e) break;
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self || pid > INT_MAX) continue;
        const std::string fdDir = std::string(e->d_name) + "/fd";
        const int fds = openat(dirfd(proc), fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fds < 0) continue;
        bool done = false;
        while (!done) {
            const long got = syscall(SYS_getdents64, fds, entries, sizeof entries);
            if (got <= 0) break;
            for (long at = 0; at < got && !done;) {
                const auto* f = reinterpret_cast<const dirent64*>(entries + at);
                at += f->d_reclen;
                if (f->d_reclen == 0) {
                    done = true;
                    break;
                }
                if (f->d_name[0] == '.') continue;
                char link[PATH_MAX];
                const ssize_t n = readlinkat(fds, f->d_name, link, sizeof link - 1);
                if (n <= 0) continue;
                link[n] = '\0';
                if (only ? *only != link : std::strncmp(link, "/dev/", 5) != 0) continue;
                found.emplace(link, static_cast<int>(pid));
                if (only) done = true;
            }
        }
        close(fds);
    }
    closedir(proc);
    return found;
}

std::optional<PortHolder> Holder(const OpenDevices& open, const std::string& target) {
    const auto it = open.find(target);
    if (it == open.end()) return std::nullopt;
    return PortHolder{it->second, ProcessName(it->second)};
}

PortTrouble Busy(const std::string& path) {
    PortTrouble t{PortFault::Busy, {}, 0, {}};
    if (const auto holder = FindPortHolder(path)) {
        t.holderName = holder->name;
        t.holderPid = holder->pid;
    }
    return t;
}

} // namespace

std::optional<PortHolder> FindPortHolder(const std::string& path) {
    if (auto holder = LockFileHolder(path)) return holder;
    const std::string target = Resolved(path);
    return Holder(OpenDeviceFiles(&target), target);
}

OpenDevices ListOpenDevices() {
    return OpenDeviceFiles(nullptr);
}

std::optional<PortHolder> FindPortHolder(const std::string& path, const OpenDevices& open) {
    if (auto holder = LockFileHolder(path)) return holder;
    return Holder(open, Resolved(path));
}

PortTrouble DiagnosePort(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {PortFault::Missing, {}, 0, {}};
        if (err == EACCES) return {PortFault::PermissionDenied, {}, 0, {}};
        return {PortFault::Unknown, {}, 0, std::strerror(err)};
    }
    if (!S_ISCHR(st.st_mode)) return {PortFault::NotSerial, {}, 0, {}};
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        switch (err) {
        case EACCES:
        case EPERM:
            return {PortFault::PermissionDenied, {}, 0, {}};
        case EBUSY:
            return Busy(path);
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case EIO: // a pseudo-terminal whose other end has gone
            return {PortFault::Missing, {}, 0, {}};
        default:
            return {PortFault::Unknown, {}, 0, std::strerror(err)};
        }
    }
    termios tio{};
    const bool tty = tcgetattr(fd, &tio) == 0;
    close(fd);
    if (!tty) return {PortFault::NotSerial, {}, 0, {}};
    // It opens for us now: what refused the exclusive open is a holder of its own.
    if (const auto holder = FindPortHolder(path)) return {PortFault::Busy, holder->name, holder->pid, {}};
    return {};
}

PortFacts InspectPort(const std::string& path) {
    PortFacts f;
    f.path = path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.charDevice = S_ISCHR(st.st_mode);
    f.owner = st.st_uid;
    f.group = st.st_gid;
    f.mode = st.st_mode & 07777;
    if (const passwd* pw = getpwuid(st.st_uid))
        f.ownerName = pw->pw_name;
    else
        f.ownerName = std::to_string(st.st_uid);
    if (const group* gr = getgrgid(st.st_gid))
        f.groupName = gr->gr_name;
    else
        f.groupName = std::to_string(st.st_gid);
    f.mayOpen = access(path.c_str(), R_OK | W_OK) == 0;
    return f;
}

std::string ModeText(mode_t mode) {
    std::string s = "c---------";
    const char* letters = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (mode & (0400 >> i)) s[static_cast<size_t>(i) + 1] = letters[i];
    return s;
}

std::vector<std::string> UserGroups() {
    std::vector<gid_t> ids(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)) + 1);
    const int n = getgroups(static_cast<int>(ids.size()), ids.data());
    ids.resize(static_cast<size_t>(std::max(n, 0)));
    ids.push_back(getegid());
    std::vector<std::string> names;
    for (gid_t id : ids) {
        const group* gr = getgrgid(id);
        std::string name = gr ? gr->gr_name : std::to_string(id);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

} // namespace tqv
