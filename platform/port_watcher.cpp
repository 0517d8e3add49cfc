#include "platform/port_watcher.h"

#include "core/port_list.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <sys/inotify.h>
#include <unistd.h>

namespace tqv {

namespace {

// A USB adapter's node appears before udev has given it its group and mode, and a
// simulator's link before its terminal is ready: the change is looked at once the burst
// of events is over.
constexpr int SettleMs = 150;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

QtPortWatcher::QtPortWatcher(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (onChange) onChange();
    });
}

QtPortWatcher::~QtPortWatcher() {
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
}

bool QtPortWatcher::Start() {
    if (fd_ >= 0) return !watched_.empty();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    std::vector<std::string> dirs = {"/dev"};
    if (const char* listed = std::getenv("TOLVANQV_PORTS"))
        for (const std::string& path : ParsePortList(listed))
            dirs.push_back(DirectoryOf(path));
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    // A node created or removed, a link made or dropped, and the mode udev sets after.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
    for (const std::string& dir : dirs)
        if (inotify_add_watch(fd_, dir.c_str(), mask) >= 0) watched_.push_back(dir);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    return !watched_.empty();
}

void QtPortWatcher::Drain() {
    alignas(inotify_event) char buf[4096];
    bool any = false;
    while (read(fd_, buf, sizeof buf) > 0)
        any = true;
    if (any) settle_.start();
}

} // namespace tqv
