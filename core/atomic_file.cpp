#include "core/atomic_file.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tqv {

namespace {

[[noreturn]] void Fail(const Message& m, const std::string& path, int err) {
    throw FileError(Fmt(m.en, path.c_str(), std::strerror(err)));
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a name stands for: the name itself, or the end of its chain of symbolic
// links, each relative target taken from its link's directory. A link that points at
// nothing yet names the file to create. Replacing the link itself would cut it loose
// from the file it shares.
std::string ResolveLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (hops >= 40) Fail(msg::CannotCreateFile, path, ELOOP); // the limit the kernel uses
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(at.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<size_t>(n) >= target.size())
            target.resize(2 * target.size()); // the link changed under us and grew
        if (n < 0) Fail(msg::CannotCreateFile, path, errno);
        target.resize(static_cast<size_t>(n));
        if (target.empty()) Fail(msg::CannotCreateFile, path, ENOENT);
        if (target[0] != '/' && at.find('/') != std::string::npos) target.insert(0, DirectoryOf(at) + "/");
        at = std::move(target);
    }
}

int SyncDescriptor(int fd) {
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

void ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
    const std::string target = ResolveLinks(path);
    const std::string dir = DirectoryOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = dir;
        temp += "/.";
        temp += base;
        temp += Fmt(".tmp%d-%d", static_cast<int>(getpid()), attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) Fail(msg::CannotCreateFile, path, errno);
    }
    // A replaced file keeps its access rights; a new one gets the usual ones.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    auto abandon = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        Fail(msg::CannotWriteFile, path, err);
    };
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        // Moderate writes keep the page cache streaming; one huge write is slower.
        const ssize_t n = ::write(fd, p, std::min<size_t>(left, size_t{1} << 20));
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on the disk before the name points at it: otherwise a power cut
    // soon after the rename can leave an empty or short file where a good one stood.
    if (SyncDescriptor(fd) != 0) abandon(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) abandon(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) abandon(errno);
    // The rename itself lives in the directory; until that is on the disk too, a power
    // cut may bring back the old name, or no file at all for a new one.
    // A directory that may be written but not read cannot be opened to sync, and some
    // file systems cannot sync a directory at all: the rename is then as durable as they
    // make it, and the file's own bytes are safe already. A failing sync is an error.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    const int synced = SyncDescriptor(dirFd);
    const int syncErr = errno;
    ::close(dirFd);
    if (synced != 0 && syncErr != EINVAL && syncErr != ENOTSUP) Fail(msg::CannotWriteFile, path, syncErr);
}

} // namespace tqv
