#include "app/log_file.h"

#include "app/startup.h"
#include "app/station.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace tqv {

namespace {

// A pane shorter than this holds nothing but the start-up lines.
constexpr size_t AutomaticLogMinLines = 7;

// A working file is a dot-file, hidden and sorted apart from the finished logs, with an
// ending no log has. It is made under a second ending and renamed once it is locked, so
// a program starting at that moment never takes a file being born for a dead run's.
constexpr const char* WorkingLogPrefix = ".QV_";
constexpr const char* WorkingLogSuffix = ".part";
constexpr const char* WorkingLogNewSuffix = ".new";

std::string StampText(const std::tm& t) {
    return Fmt("%04d_%02d_%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
               t.tm_min, t.tm_sec);
}

// So that a new name survives a power cut as well as the data behind it.
void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const int synced = ::fsync(fd); // a directory that cannot be synced keeps what the kernel writes
    static_cast<void>(synced);
    ::close(fd);
}

// Renames from to to unless to exists; errno EEXIST when it does.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link is just as unwilling to replace.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    // Nor links: the small window between the look and the rename is all that is left.
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Whether the file holds more than lines lines; reads no further than it must.
bool HoldsMoreThan(int fd, size_t lines) {
    char chunk[65536];
    size_t seen = 0;
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        seen += static_cast<size_t>(std::count(chunk, chunk + n, '\n'));
        if (seen > lines) return true;
        at += n;
    }
}

std::string PaneText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Appends the lines to path; a file that does not exist yet is created and starts
// with the header. False on any failure.
bool AppendToLog(const std::string& path, const std::string& header, const std::string& lines) {
    // Non-blocking only for the open: a FIFO in the file's place must not hang the close.
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    bool created = false;
    // Twice: another program may create the file between the two opens.
    for (int attempt = 0; fd < 0 && attempt < 2; ++attempt) {
        fd = ::open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) break;
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            created = true;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        // One write for the whole text: the pane may be long, and each line on its own
        // would be a system call.
        ok = WriteAll(fd, created ? header + "\r\n" + lines : lines);
        // A record cut off in the middle (disk full) is taken back, so the file ends
        // where the last complete run ended.
        if (!ok && !created) {
            const int undone = ::ftruncate(fd, info.st_size); // nothing more to try if this fails
            static_cast<void>(undone);
        }
    }
    if (::close(fd) != 0) ok = false;
    if (!ok && created) ::unlink(path.c_str());
    return ok;
}

void SetUserLogControls(LogCfgForm& f, bool on) {
    f.RadioGrpMod.enabled = on;
    f.LabelLogName.enabled = on;
    f.EditLogName.enabled = on;
    f.SpeedButtonOP.enabled = on;
}

} // namespace

void InitLogCfgForm(LogCfgForm& f) {
    f.TLogCfgForm.caption = msg::LogCfgCaption.en;
    f.CheckBoxLog.caption = msg::LogCfgCheckBoxLog.en;
    f.CheckBoxLog.checked = true;
    f.RadioGrpCreat.caption = msg::LogCfgCreatGroup.en;
    f.RadioGrpCreat.items = {msg::LogCfgCreatAuto.en, msg::LogCfgCreatUser.en};
    f.RadioGrpCreat.index = LogCreatAutomatic;
    f.RadioGrpCreat.enabled = true;
    f.RadioGrpMod.caption = msg::LogCfgModGroup.en;
    f.RadioGrpMod.items = {msg::LogCfgModNew.en, msg::LogCfgModOverwrite.en, msg::LogCfgModAppend.en};
    f.RadioGrpMod.index = LogModeNew;
    f.LabelLogName.caption = msg::LogCfgNameLabel.en;
    f.EditLogName.text = msg::LogCfgNameStart.en;
    f.SpeedButtonOP.caption = msg::LogCfgBrowse.en;
    f.OK.caption = msg::LogCfgOk.en;
    SetUserLogControls(f, false);
}

void N5Click(Station& st) {
    Window& w = st.logCfg.TLogCfgForm;
    w.closeRequested = false;
    w.result = Window::Result::None;
    st.seams.dialogs.ShowModal(st.logCfg);
}

void CheckBoxLogClick(Station& st) {
    LogCfgForm& f = st.logCfg;
    const bool on = f.CheckBoxLog.checked;
    // On enables every choice, the operator's file controls too, whichever log is chosen.
    f.RadioGrpCreat.enabled = on;
    SetUserLogControls(f, on);
}

void RadioGrpCreatClick(Station& st) {
    LogCfgForm& f = st.logCfg;
    const bool user = f.RadioGrpCreat.index == LogCreatUser;
    SetUserLogControls(f, user && f.CheckBoxLog.checked);
    f.RadioGrpMod.SetIndex(LogModeNew);
    if (!user) f.EditLogName.SetText("");
}

void SpeedButtonOPClick(Station& st) {
    FileDialogRequest request;
    request.filter = st.env.T(msg::LogCfgFilter);
    request.defaultExt = st.env.T(msg::LogCfgDefaultExt);
    request.initialName = st.logCfg.EditLogName.text;
    // Appending to a file replaces nothing, so there is nothing to confirm.
    request.confirmOverwrite = st.logCfg.RadioGrpMod.index != LogModeAppend;
    // A save dialog, because the file to log into need not exist yet (new file, or an
    // append that starts the file).
    const auto path = st.seams.files.SaveFile(request);
    if (!path || path->empty()) return;
    st.logCfg.EditLogName.SetText(*path);
}

void OKClick(Station& st) {
    LogCfgForm& f = st.logCfg;
    if (f.CheckBoxLog.checked && f.RadioGrpCreat.index == LogCreatUser && f.EditLogName.text.empty()) {
        st.env.Info(st.env.T(msg::LogCfgNameEmpty));
        f.EditLogName.focusRequested = true;
        return;
    }
    f.TLogCfgForm.Close(Window::Result::Ok);
}

std::string AutomaticLogPath(const std::string& startDir, const std::tm& closing) {
    return (fs::path(startDir) / LogDirName / ("QV_" + StampText(closing) + ".log")).string();
}

namespace {

enum class LogAtClose {
    Written,
    NotWanted, // the log is off, the pane holds only the start-up, or the operator's name is empty
    Failed,    // and the close goes on
    Refused,   // and the window stays open
};

LogAtClose WriteConfiguredLog(Station& st) {
    const LogCfgForm& f = st.logCfg;
    if (!f.CheckBoxLog.checked) return LogAtClose::NotWanted;
    const std::vector<std::string>& lines = st.panel.InfoMemo.lines;

    if (f.RadioGrpCreat.index != LogCreatUser) {
        if (lines.size() < AutomaticLogMinLines) return LogAtClose::NotWanted;
        const std::string text = PaneText(lines);
        try {
            ReplaceFileAtomically(AutomaticLogPath(st.StartDir, st.seams.clock.Now()), text.data(),
                                  text.size());
        } catch (const FileError&) {
            st.env.Error(st.env.T(msg::AutoLogWriteError));
            return LogAtClose::Failed;
        }
        return LogAtClose::Written;
    }

    const std::string& name = f.EditLogName.text;
    if (name.empty()) return LogAtClose::NotWanted;
    if (f.RadioGrpMod.index == LogModeAppend) {
        // An append that fails is given up without a word; the close goes on.
        return AppendToLog(name, st.env.T(msg::AppendLogHeader), PaneText(lines)) ? LogAtClose::Written
                                                                                  : LogAtClose::Failed;
    }
    try {
        const std::string text = PaneText(lines);
        ReplaceFileAtomically(name, text.data(), text.size());
    } catch (const FileError& e) {
        // The window stays open, so the operator can choose another file and close again.
        st.env.Error(e.what());
        return LogAtClose::Refused;
    }
    return LogAtClose::Written;
}

} // namespace

bool WriteLogFileAtClose(Station& st) {
    switch (WriteConfiguredLog(st)) {
    case LogAtClose::Written:
    case LogAtClose::NotWanted:
        st.logWork.Discard();
        return true;
    case LogAtClose::Failed:
        st.logWork.Keep();
        return true;
    case LogAtClose::Refused:
        return false;
    }
    return true;
}

LogWorkingFile::~LogWorkingFile() {
    Close();
}

bool LogWorkingFile::Start(const std::string& logDir, const std::tm& now) {
    if (Active()) return true;
    const std::string base =
        (fs::path(logDir) / (WorkingLogPrefix + StampText(now) + "_" + std::to_string(::getpid()))).string();
    for (int n = 0; n < 100; ++n) {
        const std::string stem = n == 0 ? base : base + "_" + std::to_string(n);
        const std::string fresh = stem + WorkingLogNewSuffix;
        const int fd = ::open(fresh.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const std::string part = stem + WorkingLogSuffix;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !RenameNoReplace(fresh, part)) {
            const bool taken = errno == EEXIST;
            ::close(fd);
            ::unlink(fresh.c_str());
            if (taken) continue;
            return false;
        }
        fd_ = fd;
        path_ = part;
        dir_ = logDir;
        size_ = 0;
        // The empty file and its name on the disk now, so that even a power cut straight
        // after the start leaves a file the lines can be looked for in.
        const int synced = ::fsync(fd_);
        static_cast<void>(synced);
        SyncDirectory(dir_);
        synced_ = std::chrono::steady_clock::now();
        return true;
    }
    return false;
}

void LogWorkingFile::LineWritten(const std::string& line) {
    if (fd_ < 0) return;
    std::string record = line;
    record += "\r\n";
    if (!WriteAll(fd_, record)) {
        // A line cut short (disk full) is taken back, so the file holds whole lines only.
        const int undone = ::ftruncate(fd_, size_);
        static_cast<void>(undone);
        return;
    }
    size_ += static_cast<off_t>(record.size());
    // Written to the kernel, every line survives the program's death at once; a sync now
    // and then bounds what the disk's own write-back leaves open to a power cut, without
    // a wait on the disk for every line while a transfer runs.
    const auto now = std::chrono::steady_clock::now();
    if (now - synced_ >= WorkingLogSyncInterval) {
        const int synced = ::fdatasync(fd_);
        static_cast<void>(synced);
        synced_ = now;
    }
}

void LogWorkingFile::Discard() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    Close();
    SyncDirectory(dir_);
    path_.clear();
}

void LogWorkingFile::Keep() {
    if (fd_ < 0) return;
    const int synced = ::fdatasync(fd_);
    static_cast<void>(synced);
    Close();
}

void LogWorkingFile::Close() {
    if (fd_ < 0) return;
    ::close(fd_); // releases the lock
    fd_ = -1;
}

bool IsWorkingLogName(const std::string& name) {
    const std::string prefix = WorkingLogPrefix, suffix = WorkingLogSuffix;
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> RecoverWorkingLogs(const std::string& logDir) {
    std::vector<std::string> made;
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(logDir, ec))
        if (IsWorkingLogName(e.path().filename().string())) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    for (const fs::path& p : found) {
        const std::string path = p.string();
        // Never through a link, and never a FIFO that would hang the start.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        struct stat named {};
        // Locked: a running program's. Once the lock is ours, the name must still be this
        // file: another program may have taken it in the meantime.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::lstat(path.c_str(), &named) != 0 || named.st_ino != info.st_ino ||
            named.st_dev != info.st_dev) {
            ::close(fd);
            continue;
        }
        if (!HoldsMoreThan(fd, AutomaticLogMinLines - 1)) {
            ::unlink(path.c_str());
            ::close(fd);
            continue;
        }
        std::tm last{};
        const time_t written = info.st_mtime;
        localtime_r(&written, &last);
        const std::string stem = (fs::path(logDir) / ("QV_" + StampText(last))).string();
        for (int n = 0; n < 1000; ++n) {
            const std::string target = n == 0 ? stem + ".log" : stem + "_" + std::to_string(n) + ".log";
            if (RenameNoReplace(path, target)) {
                made.push_back(target);
                break;
            }
            if (errno != EEXIST) break;
        }
        ::close(fd);
    }
    if (!made.empty() || !found.empty()) SyncDirectory(logDir);
    return made;
}

void WireLogFile(Station& st) {
    LogCfgForm& f = st.logCfg;
    InitLogCfgForm(f);
    f.CheckBoxLog.onClick = st.Handler([&st] { CheckBoxLogClick(st); });
    f.RadioGrpCreat.onClick = st.Handler([&st] { RadioGrpCreatClick(st); });
    f.SpeedButtonOP.onClick = st.Handler([&st] { SpeedButtonOPClick(st); });
    f.OK.onClick = st.Handler([&st] { OKClick(st); });
    st.panel.ConfigLogFile1.onClick = st.Handler([&st] { N5Click(st); });
}

} // namespace tqv
