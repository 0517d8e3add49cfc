#include "app/log_file.h"

#include "app/startup.h"
#include "app/station.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/format.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace tqv {

namespace {

// A pane shorter than this holds nothing but the start-up lines.
constexpr size_t AutomaticLogMinLines = 7;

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
    const std::string name =
        Fmt("QV_%04d_%02d_%02d_%02d_%02d_%02d.log", closing.tm_year + 1900, closing.tm_mon + 1,
            closing.tm_mday, closing.tm_hour, closing.tm_min, closing.tm_sec);
    return (fs::path(startDir) / LogDirName / name).string();
}

bool WriteLogFileAtClose(Station& st) {
    const LogCfgForm& f = st.logCfg;
    if (!f.CheckBoxLog.checked) return true;
    const std::vector<std::string>& lines = st.panel.InfoMemo.lines;

    if (f.RadioGrpCreat.index != LogCreatUser) {
        if (lines.size() < AutomaticLogMinLines) return true;
        const std::string text = PaneText(lines);
        try {
            ReplaceFileAtomically(AutomaticLogPath(st.StartDir, st.seams.clock.Now()), text.data(),
                                  text.size());
        } catch (const FileError&) {
            st.env.Error(st.env.T(msg::AutoLogWriteError));
        }
        return true;
    }

    const std::string& name = f.EditLogName.text;
    if (name.empty()) return true;
    if (f.RadioGrpMod.index == LogModeAppend) {
        // An append that fails is given up without a word; the close goes on.
        AppendToLog(name, st.env.T(msg::AppendLogHeader), PaneText(lines));
        return true;
    }
    try {
        const std::string text = PaneText(lines);
        ReplaceFileAtomically(name, text.data(), text.size());
    } catch (const FileError& e) {
        // The window stays open, so the operator can choose another file and close again.
        st.env.Error(e.what());
        return false;
    }
    return true;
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
