// The log configuration dialog and the log file written at close.

#include "app/info_pane.h"
#include "app/log_file.h"
#include "app/startup.h"
#include "app/station.h"
#include "support/fakes.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tqv::test {
namespace {

// ---- the dialog ---------------------------------------------------------------------

class LogCfgDialog : public ::testing::Test {
protected:
    LogCfgForm& f() { return rig.st().logCfg; }
    // The enabled states of the controls the rules move, in a fixed order.
    std::vector<bool> Enabled() {
        // The position of each state is part of the contract: AllOn, AllOff and OnlyChoice below
        // are compared element by element, so a control added or moved here needs the same change
        // in all three.
        return {f().RadioGrpCreat.enabled, f().RadioGrpMod.enabled, f().EditLogName.enabled,
                f().SpeedButtonOP.enabled, f().LabelLogName.enabled};
    }
    Rig rig;
};

const std::vector<bool> AllOn{true, true, true, true, true};
const std::vector<bool> AllOff{false, false, false, false, false};
// The first position is RadioGrpCreat. With the automatic log chosen, the choice itself stays
// open, while mode, name, browse button and label are off.
const std::vector<bool> OnlyChoice{true, false, false, false, false};

// The defaults matter to the close tests further down: log on, automatic log, mode 0. A rig whose
// dialog nobody touched therefore follows the automatic log's rules at FormClose.
TEST_F(LogCfgDialog, StartsWithTheAutomaticLog) {
    EXPECT_EQ(f().TLogCfgForm.caption, "Config Log File.");
    EXPECT_EQ(f().CheckBoxLog.caption, "生成Logog文件");
    EXPECT_TRUE(f().CheckBoxLog.checked);
    EXPECT_EQ(f().RadioGrpCreat.caption, "RadioGrpCreat");
    EXPECT_EQ(f().RadioGrpCreat.items, (std::vector<std::string>{"系统自动生成Logo文件", "客户指定Log文件"}));
    EXPECT_EQ(f().RadioGrpCreat.index, 0);
    EXPECT_EQ(f().RadioGrpMod.caption, "RadioGroup1");
    EXPECT_EQ(f().RadioGrpMod.items,
              (std::vector<std::string>{"生成新的文件", "覆盖原文件", "追加到原文件尾部"}));
    EXPECT_EQ(f().RadioGrpMod.index, 0);
    EXPECT_EQ(f().LabelLogName.caption, "指定Log文件名：       ");
    EXPECT_EQ(f().EditLogName.text, "QV_2016xx.log");
    EXPECT_EQ(f().SpeedButtonOP.caption, "浏览");
    EXPECT_EQ(f().OK.caption, "OK");
    EXPECT_TRUE(f().OK.enabled);
    EXPECT_EQ(Enabled(), OnlyChoice);
    // The captions are the layout's in both editions.
    Rig cn(Edition::Chinese);
    EXPECT_EQ(cn.st().logCfg.CheckBoxLog.caption, f().CheckBoxLog.caption);
    EXPECT_EQ(cn.st().logCfg.TLogCfgForm.caption, f().TLogCfgForm.caption);
}

// The reset happens on the way back to the automatic log: going from 1 to 0 sets the mode to 0 and
// empties the name. The next switch to 1 then finds the empty name, while the very first switch
// still finds the layout's.
TEST_F(LogCfgDialog, SwitchingBetweenTheLogsStartsTheModeAndNameAgain) {
    f().RadioGrpCreat.SetIndex(1);
    EXPECT_EQ(Enabled(), AllOn);
    EXPECT_EQ(f().RadioGrpMod.index, 0);
    EXPECT_EQ(f().EditLogName.text, "QV_2016xx.log"); // the first switch keeps the layout's name
    // Both values differ from what a reset leaves, mode 2 against 0 and a path against an empty
    // name, so the checks after the switch back can tell a reset from no change.
    f().RadioGrpMod.SetIndex(2);
    f().EditLogName.SetText("/var/log/run.log");

    f().RadioGrpCreat.SetIndex(0);
    EXPECT_EQ(Enabled(), OnlyChoice);
    EXPECT_EQ(f().RadioGrpMod.index, 0);
    EXPECT_EQ(f().EditLogName.text, "");

    f().RadioGrpCreat.SetIndex(1);
    EXPECT_EQ(Enabled(), AllOn);
    EXPECT_EQ(f().RadioGrpMod.index, 0);
    EXPECT_EQ(f().EditLogName.text, "");
}

// Checking the box again enables every control, the operator's file controls with the
// automatic log chosen too, and keeps every value.
TEST_F(LogCfgDialog, LogOffDisablesEverythingAndOnEnablesEverythingKeepingTheValues) {
    // The order 0, 1 counts, because both passes share one form. Choosing 0 while it is already
    // chosen keeps the layout's name, which the first pass expects at its end; coming back to 0
    // from 1 would have emptied it.
    for (int creat : {0, 1}) {
        SCOPED_TRACE(creat);
        f().RadioGrpCreat.SetIndex(creat);
        if (creat == 1) {
            f().RadioGrpMod.SetIndex(1);
            f().EditLogName.SetText("mine.log");
        }
        f().CheckBoxLog.SetChecked(false);
        EXPECT_EQ(Enabled(), AllOff);
        f().CheckBoxLog.SetChecked(true);
        EXPECT_EQ(Enabled(), AllOn);
        EXPECT_EQ(f().RadioGrpCreat.index, creat);
        EXPECT_EQ(f().RadioGrpMod.index, creat == 1 ? 1 : 0);
        EXPECT_EQ(f().EditLogName.text, creat == 1 ? "mine.log" : "QV_2016xx.log");
    }
}

// OK refuses in one combination: log on, operator's file chosen, name empty. Each of the other
// rows changes one of these three conditions and must close the dialog.
TEST_F(LogCfgDialog, OkRefusesTheOperatorsLogWithoutAName) {
    struct Case {
        bool logOn;
        int creat;
        std::string name;
        bool closes;
    } cases[] = {
        {true, 1, "", false},
        {true, 1, "run.log", true},
        {true, 0, "", true},
        {false, 1, "", true}, // with the log off there is nothing to name, and the field is disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logOn << " " << c.creat << " '" << c.name << "'");
        Rig r;
        LogCfgForm& form = r.st().logCfg;
        // The choice is set before the name because switching the choice can reset the name field.
        // The check box comes last, so that the log is off with the other values already in place.
        form.RadioGrpCreat.SetIndex(c.creat);
        form.EditLogName.SetText(c.name);
        form.CheckBoxLog.SetChecked(c.logOn);
        form.OK.Click();
        EXPECT_EQ(form.TLogCfgForm.closeRequested, c.closes);
        if (c.closes) {
            EXPECT_EQ(form.TLogCfgForm.result, Window::Result::Ok);
            EXPECT_TRUE(r.ui.boxes.empty());
        } else {
            ASSERT_EQ(r.ui.boxes.size(), 1u);
            EXPECT_EQ(r.ui.boxes[0].icon, BoxIcon::Information);
            EXPECT_EQ(r.ui.boxes[0].text, "请输入有效的Log文件名称！");
            // A refusal leaves the dialog open and asks for the focus on the name field, where the
            // operator has to type next.
            EXPECT_TRUE(form.EditLogName.focusRequested);
        }
    }
}

TEST_F(LogCfgDialog, BrowseTakesTheChosenPath) {
    f().RadioGrpCreat.SetIndex(1);
    // The fake file dialog takes one queued answer for each click. A single answer is queued, so
    // the second click below finds none and counts as cancelled.
    rig.files.answers.push_back("/home/op/logs/line3.log");
    f().SpeedButtonOP.Click();
    EXPECT_EQ(f().EditLogName.text, "/home/op/logs/line3.log");
    ASSERT_EQ(rig.files.asked.size(), 1u);
    EXPECT_EQ(rig.files.asked[0].filter, "All Log Files(*.Log,*.Txt)|*.log;*.Txt");
    EXPECT_EQ(rig.files.asked[0].defaultExt, "*.log");
    // The browse dialog opens with the layout's name, which is still in the field after the first
    // switch to the operator's file.
    EXPECT_EQ(rig.files.asked[0].initialName, "QV_2016xx.log");
    f().SpeedButtonOP.Click(); // cancelled: the name stays
    EXPECT_EQ(f().EditLogName.text, "/home/op/logs/line3.log");
}

// Only a file that is to be replaced is worth a question before it is chosen.
TEST_F(LogCfgDialog, BrowseAsksBeforeReplacingOnlyWhenTheModeReplaces) {
    f().RadioGrpCreat.SetIndex(1);
    // No answer is queued, so each of these clicks is a cancelled one. The request is recorded all
    // the same, and its confirmOverwrite flag can be read from asked.
    for (int mode : {LogModeNew, LogModeOverwrite, LogModeAppend}) {
        SCOPED_TRACE(mode);
        f().RadioGrpMod.SetIndex(mode);
        f().SpeedButtonOP.Click();
        ASSERT_FALSE(rig.files.asked.empty());
        EXPECT_EQ(rig.files.asked.back().confirmOverwrite, mode != LogModeAppend);
    }
}

TEST_F(LogCfgDialog, ConfigLogFileShowsTheDialogEveryTime) {
    int shows = 0;
    // The script runs while the dialog is being shown and plays the operator. OK closes it at
    // once, since the untouched form has the automatic log chosen and needs no name.
    rig.dialogs.script = [&](ControlSet& w) {
        ++shows;
        ASSERT_EQ(&w, &f());
        // A close left over from the last show must not end this one at once.
        EXPECT_FALSE(f().TLogCfgForm.closeRequested);
        f().OK.Click();
    };
    rig.st().panel.ConfigLogFile1.Click();
    rig.st().panel.ConfigLogFile1.Click();
    EXPECT_EQ(shows, 2);
    // The flag is still set after the second show has ended. A show therefore has to clear it at
    // its beginning, which is what the script checks on its second run.
    EXPECT_TRUE(f().TLogCfgForm.closeRequested);
    EXPECT_EQ(rig.st().panel.ConfigLogFile1.caption, "Config Log File");
}

// ---- the log at close ---------------------------------------------------------------

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names starting with a dot are included, so a forgotten temporary file breaks an exact
// comparison. The sort is needed because a directory iterator gives its entries in no fixed order.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Files whose names start with a dot, anywhere under dir: what a write left behind.
std::vector<std::string> Hidden(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().front() == '.') names.push_back(e.path().string());
    return names;
}

// Gives each test a scratch directory that acts as the run's start directory, with an empty Log
// directory inside. Tests set up the dialog and the pane, call FormClose and compare the bytes on
// disk with the lines of the pane. FormClose leaves the station usable, so one rig can be closed
// several times.
class LogAtClose : public ScratchDirTest {
protected:
    LogAtClose() : ScratchDirTest("tqv_logfile") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        // An ASSERT that fails in the base class's SetUp returns from that function only. Without
        // this check the directory would be created under a dir_ that was never set up.
        if (HasFatalFailure()) return;
        fs::create_directory(logDir());
        Prepare(rig);
    }
    // A run started in dir_, its pane holding the start-up's three lines.
    void Prepare(Rig& r) {
        // The number of lines written here is relied on elsewhere: SinceStart skips exactly three
        // lines and DeadRun adds three to its count. Changing it means changing both.
        r.st().StartDir = dir_.string();
        r.st().log.WriteInfo("Hello TolvanQV-Zeza User! ----- 2024-05-06");
        r.st().log.WriteInfo("3.3V Interface is selected!");
        r.st().log.Direct("..............................................");
    }
    fs::path logDir() const { return dir_ / LogDirName; }
    LogCfgForm& cfg(Rig& r) { return r.st().logCfg; }
    void UserLog(Rig& r, int mode, const std::string& name) {
        // The choice goes first, because a switch of the choice may reset the mode and the name
        // set after it.
        cfg(r).RadioGrpCreat.SetIndex(1);
        cfg(r).RadioGrpMod.SetIndex(mode);
        cfg(r).EditLogName.SetText(name);
    }
    // The pane grown to n lines, with a channel line in Chinese among them.
    void GrowTo(Rig& r, size_t n) {
        // n is the size of the whole pane, with Prepare's three lines counted, and a pane that
        // already has n lines is left alone. From 3 to 6 it adds a channel line, a plain line and
        // a channel line, as the sizes 3, 4 and 5 are odd, even and odd.
        while (r.lines().size() < n)
            r.lines().size() % 2 ? r.st().log.WriteInfoC1("操作成功！")
                                 : r.st().log.WriteInfo("Chip 1 : Do Erase......");
    }
    // The form a log has on disk: each line is followed by \r\n, the last one included, and no
    // lines give an empty string.
    static std::string Text(const std::vector<std::string>& lines) {
        std::string t;
        for (const auto& l : lines)
            t += l + "\r\n";
        return t;
    }

    Rig rig;
    // The name that belongs to the fake clock's starting time, 14:03:27 on 2024-05-06, the same
    // time that stamps the pane's lines. It holds as long as a test does not set the clock before
    // the close.
    const std::string autoName_ = "QV_2024_05_06_14_03_27.log";
};

TEST_F(LogAtClose, AutomaticLogOnlyWhenThePaneHoldsMoreThanSixLines) {
    // The edge of the rule from both sides: a pane of 6 lines writes nothing, and one line more on
    // the same rig writes the log. Both closes return true, so a log left out by the rule is not a
    // failure.
    GrowTo(rig, 6);
    EXPECT_TRUE(FormClose(rig.st()));
    EXPECT_TRUE(fs::is_empty(logDir()));
    GrowTo(rig, 7);
    EXPECT_TRUE(FormClose(rig.st()));
    EXPECT_EQ(Entries(logDir()), std::vector<std::string>{autoName_});
    EXPECT_EQ(ReadAll(logDir() / autoName_), Text(rig.lines()));
    EXPECT_NE(ReadAll(logDir() / autoName_).find("> 14:03:27 C1: 操作成功！\r\n"), std::string::npos);
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(LogAtClose, AutomaticLogIsNamedAfterTheMomentOfClosing) {
    struct Case {
        int y, mo, d, h, mi, s;
        const char* name;
    } cases[] = {
        {2024, 5, 6, 14, 3, 27, "QV_2024_05_06_14_03_27.log"},
        {2026, 12, 31, 9, 5, 7, "QV_2026_12_31_09_05_07.log"},
        {2000, 1, 1, 0, 0, 0, "QV_2000_01_01_00_00_00.log"},
    };
    GrowTo(rig, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.clock.Set(c.y, c.mo, c.d, c.h, c.mi, c.s);
        // The path is checked twice: as AutomaticLogPath computes it and as the file that
        // FormClose really leaves, so the two cannot drift apart.
        EXPECT_EQ(AutomaticLogPath(dir_.string(), rig.clock.now), (logDir() / c.name).string());
        EXPECT_TRUE(FormClose(rig.st()));
        EXPECT_TRUE(fs::is_regular_file(logDir() / c.name));
    }
    EXPECT_EQ(Entries(logDir()).size(), 3u);
    // Without a start directory the Log directory is the current one's.
    EXPECT_EQ(AutomaticLogPath("", rig.clock.now), "Log/QV_2000_01_01_00_00_00.log");
}

TEST_F(LogAtClose, TwoClosesInTheSameSecondLeaveTheSecondLog) {
    GrowTo(rig, 7);
    EXPECT_TRUE(FormClose(rig.st()));
    // A second run in the same directory with the clock at the same second arrives at the same
    // file name. Its pane ends with 10 lines against the first run's 7, so the comparison shows
    // whose text is left.
    Rig second;
    Prepare(second);
    GrowTo(second, 9);
    second.st().log.WriteInfo("the second run");
    EXPECT_TRUE(FormClose(second.st()));
    EXPECT_EQ(Entries(logDir()), std::vector<std::string>{autoName_}) << "no temporary file is left";
    EXPECT_EQ(ReadAll(logDir() / autoName_), Text(second.lines()));
}

TEST_F(LogAtClose, AutomaticLogFailureIsReportedAndTheCloseGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"no Log directory", [&] { fs::remove_all(logDir()); }},
        {"Log is a file",
         [&] {
             fs::remove_all(logDir());
             std::ofstream(logDir()) << "x";
         }},
        {"the name is a directory", [&] { fs::create_directories(logDir() / autoName_); }},
    };
    GrowTo(rig, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty, real Log directory. The remove_all also clears away the
        // plain file that the second case put in its place.
        fs::remove_all(logDir());
        fs::create_directory(logDir());
        c.arrange();
        rig.ui.boxes.clear();
        // The port is opened again for each case, since the close before it shut it. Finding it
        // closed afterwards shows that a failed log does not cut the rest of the close short.
        rig.port1.Open("/dev/ttyUSB0");
        EXPECT_TRUE(FormClose(rig.st()));
        EXPECT_FALSE(rig.port1.IsOpen());
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(rig.ui.boxes[0].text, "Write Log File error!");
        // The search starts at dir_, because in the first two cases Log is missing or is no
        // directory, and iterating over it would throw.
        EXPECT_EQ(Hidden(dir_), std::vector<std::string>{}) << "no temporary file is left";
    }
}

TEST_F(LogAtClose, AutomaticLogIntoAReadOnlyDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "a read-only directory does not stop root";
    GrowTo(rig, 7);
    // Read and execute without write: the directory can still be listed and entered, but no file
    // can be created in it, neither the log nor a temporary one.
    fs::permissions(logDir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(FormClose(rig.st()));
    // Write permission returns before the ASSERT below can leave the test early. Otherwise the
    // directory would stay read-only, and anything in it could not be removed with the scratch
    // tree.
    fs::permissions(logDir(), fs::perms::owner_all);
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "Write Log File error!");
    EXPECT_TRUE(fs::is_empty(logDir()));
}

TEST_F(LogAtClose, LogOffOrAnUnnamedUserLogWritesNothing) {
    // Twenty lines are far over the six-line limit, so an empty directory at the end can only come
    // from the settings under test.
    GrowTo(rig, 20);
    const fs::path target = dir_ / "user.log";
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Rig off;
        Prepare(off);
        GrowTo(off, 20);
        UserLog(off, mode, target.string());
        off.st().logCfg.CheckBoxLog.SetChecked(false);
        EXPECT_TRUE(FormClose(off.st()));

        Rig unnamed;
        Prepare(unnamed);
        GrowTo(unnamed, 20);
        // The dialog's OK would refuse this state, but the form can hold it without OK being
        // pressed. At close an empty name means no log: no message, and no automatic log in its
        // place.
        UserLog(unnamed, mode, "");
        EXPECT_TRUE(FormClose(unnamed.st()));
        EXPECT_TRUE(unnamed.ui.boxes.empty());
        EXPECT_TRUE(off.ui.boxes.empty());
    }
    rig.st().logCfg.CheckBoxLog.SetChecked(false); // the automatic log, switched off
    EXPECT_TRUE(FormClose(rig.st()));
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{LogDirName});
    EXPECT_TRUE(fs::is_empty(logDir()));
}

TEST_F(LogAtClose, NewAndOverwriteReplaceTheFileWhole) {
    // The six-line rule is the automatic log's: the operator's file takes any pane.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const fs::path target = dir_ / ("mode" + std::to_string(mode) + ".log");
        // The old content is much longer than the three lines that replace it. Writing over it
        // from the start without cutting the file would leave a tail of it behind.
        std::ofstream(target) << std::string(5000, 'o') << "\r\n";
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        UserLog(rig, mode, target.string());
        EXPECT_TRUE(FormClose(rig.st()));
        EXPECT_EQ(ReadAll(target), Text(rig.lines()));
        // The permissions of the replaced file must survive. A replacement written as a new file
        // and moved over the old one would otherwise carry the permissions it was created with.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_TRUE(rig.ui.boxes.empty());
    }
    const fs::path fresh = dir_ / "fresh.log";
    // Eight lines would be enough for an automatic log too. Without them the empty Log directory
    // at the end would prove nothing about the operator's file taking its place.
    GrowTo(rig, 8);
    UserLog(rig, 0, fresh.string());
    EXPECT_TRUE(FormClose(rig.st()));
    EXPECT_EQ(ReadAll(fresh), Text(rig.lines()));
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{LogDirName, "fresh.log", "mode0.log", "mode1.log"}));
    EXPECT_TRUE(fs::is_empty(logDir())) << "the user log replaces the automatic one";
}

TEST_F(LogAtClose, ARelativeNameIsInTheCurrentDirectory) {
    const fs::path back = fs::current_path();
    fs::create_directory(dir_ / "here");
    // The current directory is made different from StartDir, which is dir_, so the test shows
    // which of the two a relative name is joined to. It belongs to the whole process, so the
    // results are stored and the old directory is restored before anything is checked.
    fs::current_path(dir_ / "here");
    UserLog(rig, 0, "run.log");
    const bool closed = FormClose(rig.st());
    UserLog(rig, 2, "appended.log");
    const bool closedAgain = FormClose(rig.st());
    fs::current_path(back);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(closedAgain);
    EXPECT_EQ(ReadAll(dir_ / "here" / "run.log"), Text(rig.lines()));
    EXPECT_EQ(ReadAll(dir_ / "here" / "appended.log"), "Brenik Log File!\r\n" + Text(rig.lines()));
}

TEST_F(LogAtClose, ReplaceFailureShowsTheReasonAndKeepsTheWindowOpen) {
    std::ofstream(dir_ / "plain") << "x";
    fs::create_directory(dir_ / "adir");
    struct Case {
        // Three ways to fail: the parent directory is missing, the parent is a plain file, and the
        // target is itself a directory. The first two are reported as a failed creation, the third
        // as a failed write, each with the system's reason.
        fs::path target;
        std::string box;
    } cases[] = {
        {dir_ / "missing" / "a.log",
         "Cannot create file \"" + (dir_ / "missing" / "a.log").string() + "\": No such file or directory"},
        {dir_ / "plain" / "a.log",
         "Cannot create file \"" + (dir_ / "plain" / "a.log").string() + "\": Not a directory"},
        {dir_ / "adir", "Cannot write file \"" + (dir_ / "adir").string() + "\": Is a directory"},
    };
    for (int mode : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << mode << " " << c.target);
            rig.ui.boxes.clear();
            rig.port1.Open("/dev/ttyUSB0");
            UserLog(rig, mode, c.target.string());
            // False keeps the window open, so that the operator can name another file. It is the
            // answer for a failed replacement alone: a failed automatic log or append still
            // returns true.
            EXPECT_FALSE(FormClose(rig.st()));
            EXPECT_FALSE(rig.port1.IsOpen()) << "the ports are closed before the log is written";
            ASSERT_EQ(rig.ui.boxes.size(), 1u);
            EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
            EXPECT_EQ(rig.ui.boxes[0].text, c.box);
        }
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{LogDirName, "adir", "plain"}))
        << "nothing is left behind";
    EXPECT_TRUE(fs::is_empty(dir_ / "adir"));
    // A good name lets the next close through.
    UserLog(rig, 1, (dir_ / "ok.log").string());
    EXPECT_TRUE(FormClose(rig.st()));
    EXPECT_EQ(ReadAll(dir_ / "ok.log"), Text(rig.lines()));
}

TEST_F(LogAtClose, AppendStartsAMissingFileWithTheHeaderOnce) {
    const fs::path target = dir_ / "line.log";
    // Prepare's three lines are enough here, because the six-line rule does not apply to the
    // operator's file. The file is missing, so the header goes in first; the second run finds it
    // there and adds its own lines only.
    UserLog(rig, 2, target.string());
    EXPECT_TRUE(FormClose(rig.st()));
    const std::string first = "Brenik Log File!\r\n" + Text(rig.lines());
    EXPECT_EQ(ReadAll(target), first);

    Rig next;
    Prepare(next);
    next.clock.Set(2024, 5, 6, 15, 0, 0);
    next.st().log.WriteInfoC2("Operation Failed!");
    UserLog(next, 2, target.string());
    EXPECT_TRUE(FormClose(next.st()));
    EXPECT_EQ(ReadAll(target), first + Text(next.lines()));
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_TRUE(next.ui.boxes.empty());
}

TEST_F(LogAtClose, AppendKeepsWhatAFileAlreadyHolds) {
    const fs::path target = dir_ / "kept.txt";
    // The empty string is the interesting case: what decides about the header is whether the file
    // exists, not whether it holds anything. An existing empty file gets the lines alone.
    for (const std::string& old : {std::string(), std::string("an older record\r\n")}) {
        SCOPED_TRACE(old);
        std::ofstream(target, std::ios::binary | std::ios::trunc) << old;
        UserLog(rig, 2, target.string());
        EXPECT_TRUE(FormClose(rig.st()));
        EXPECT_EQ(ReadAll(target), old + Text(rig.lines())) << "an existing file gets no header";
    }
}

TEST_F(LogAtClose, AppendFailureIsSilentAndTheCloseGoesOn) {
    std::ofstream(dir_ / "plain") << "x";
    fs::create_directory(dir_ / "adir");
    for (const fs::path& target : {dir_ / "missing" / "a.log", dir_ / "plain" / "a.log", dir_ / "adir"}) {
        SCOPED_TRACE(target);
        rig.port2.Open("/dev/ttyUSB1");
        UserLog(rig, 2, target.string());
        // Unlike a replacement to the same kinds of target, a failed append shows no box and
        // returns true, and the ports are closed as usual.
        EXPECT_TRUE(FormClose(rig.st()));
        EXPECT_FALSE(rig.port2.IsOpen());
        EXPECT_TRUE(rig.ui.boxes.empty());
    }
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{LogDirName, "adir", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "adir"));
    EXPECT_EQ(ReadAll(dir_ / "plain"), "x");
}

// A file-size limit makes the append fail part-way, as a full disk does.
TEST_F(LogAtClose, AnAppendCutShortIsTakenBack) {
    GrowTo(rig, 40);
    const fs::path kept = dir_ / "kept.log";
    const std::string old = "an older record\r\n";
    std::ofstream(kept, std::ios::binary) << old;
    const fs::path fresh = dir_ / "fresh.log";

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the file-size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, it lets the write fail with an error that the code under test can handle, so this
    // has to come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The old record has 17 bytes, so the limit is 117. The append to kept can place 100 bytes of
    // the 40 lines and must then cut the file back to 17; the new file has room for its 18-byte
    // header and part of the text, and must be removed.
    small.rlim_cur = old.size() + 100; // less than the pane, more than the old record
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    UserLog(rig, 2, kept.string());
    const bool closedKept = FormClose(rig.st());
    UserLog(rig, 2, fresh.string());
    const bool closedFresh = FormClose(rig.st());
    // The limit covers every file this process writes, so it is lifted before the checks produce
    // output. Only the soft limit was lowered; with the hard one unchanged, an ordinary user may
    // raise it again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(closedKept);
    EXPECT_TRUE(closedFresh);
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_EQ(ReadAll(kept), old);
    EXPECT_FALSE(fs::exists(fresh)) << "a log that could not be started is not left half-written";
}

// ---- the working file ---------------------------------------------------------------

class LogWorkingFileTest : public LogAtClose {
protected:
    // What the start-up does once the Log directory is there.
    static bool StartWorking(Rig& r, const fs::path& logDir) {
        // The sink is set only after a successful start. On failure the log has no working file
        // behind it and its lines go to the pane alone.
        if (!r.st().logWork.Start(logDir.string(), r.clock.now)) return false;
        r.st().log.SetSink(&r.st().logWork);
        return true;
    }
    // The pane's lines since the working file started, after Prepare's three.
    static std::string SinceStart(Rig& r) {
        // Valid only when Prepare ran before StartWorking and the pane has not been cleared since;
        // otherwise the first three lines are not the ones to skip.
        return Text(std::vector<std::string>(r.lines().begin() + 3, r.lines().end()));
    }
    std::vector<std::string> Working() const {
        std::vector<std::string> names;
        for (const std::string& n : Entries(logDir()))
            if (IsWorkingLogName(n)) names.push_back(n);
        return names;
    }
    // A run that died with this many lines in its working file, which stays unlocked.
    fs::path DeadRun(size_t lines, int y, int mo, int d, int h, int mi, int s) {
        // The count is made up of one line given straight to the working file and lines - 1
        // written through the log. For 10 lines the pane grows to 12: 3 from Prepare and 9 that
        // reach the file, plus the direct one.
        Rig dead;
        Prepare(dead);
        EXPECT_TRUE(StartWorking(dead, logDir()));
        const fs::path path = dead.st().logWork.Path();
        dead.st().logWork.LineWritten("written before the start"); // lost to the pane, not to the file
        GrowTo(dead, 3 + lines - 1);
        // Taken while the station still exists, as it reads the pane. Each call overwrites
        // deadText_, so a test with two dead runs has to copy the first text before making the
        // second.
        deadText_ = "written before the start\r\n" + SinceStart(dead);
        dead.station.reset(); // no close: the file stays, the lock goes
        // Set after the station is gone, because a later write would move the file's time again.
        // Recovery names its log by this time.
        SetWritten(path, y, mo, d, h, mi, s);
        return path;
    }
    static void SetWritten(const fs::path& p, int y, int mo, int d, int h, int mi, int s) {
        std::tm t{};
        // struct tm counts years from 1900 and months from 0, so May 2024 is 124 and 4. With
        // tm_isdst at -1, mktime itself finds out whether summer time applies, and the local time
        // given here is the one that appears in the recovered name.
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        t.tm_isdst = -1;
        const time_t when = mktime(&t);
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    std::string deadText_;
};

TEST_F(LogWorkingFileTest, EveryLineIsOnDiskTheMomentItIsWritten) {
    ASSERT_TRUE(StartWorking(rig, logDir()));
    const std::string name =
        "." + autoName_.substr(0, autoName_.size() - 4) + "_" + std::to_string(getpid()) + ".part";
    ASSERT_EQ(Working(), std::vector<std::string>{name});
    EXPECT_EQ(rig.st().logWork.Path(), (logDir() / name).string());
    EXPECT_EQ(ReadAll(logDir() / name), "") << "the lines before the start are the pane's only";
    const std::function<void()> writers[] = {
        [&] { rig.st().log.WriteInfo("Chip 1 : Do Erase......"); },
        [&] { rig.st().log.WriteInfoC1("操作成功！"); },
        [&] { rig.st().log.WriteInfoC2(""); },
        [&] { rig.st().log.Direct(">---------------------------------------------------------------"); },
    };
    const size_t before = rig.lines().size();
    // The file is read back through a separate stream after each single line, while the run still
    // has it open. A line held in a buffer until later would be missing here.
    for (const auto& write : writers) {
        write();
        const std::vector<std::string> since(rig.lines().begin() + static_cast<long>(before),
                                             rig.lines().end());
        EXPECT_EQ(ReadAll(logDir() / name), Text(since));
    }
    EXPECT_EQ(ReadAll(logDir() / name),
              "> 14:03:27 Chip 1 : Do Erase......\r\n> 14:03:27 C1: 操作成功！\r\n"
              "> 14:03:27 C2: \r\n>---------------------------------------------------------------\r\n");
}

TEST_F(LogWorkingFileTest, TheStartUpKeepsOneForEveryRunInItsOwnDirectory) {
    const fs::path back = fs::current_path();
    // These rigs skip Prepare and go through FormShow, so the current directory decides where
    // their files go. The file must equal the whole pane here, which means that it has to be
    // started before the first line is written.
    fs::current_path(dir_);
    Rig first;
    FormShow(first.st());
    Rig second; // started in the same second, beside the first
    FormShow(second.st());
    fs::current_path(back);
    const std::vector<std::string> working = Working();
    // Both runs share the second and the process id that make up the name, so the second start has
    // to find another name rather than reuse or empty the first run's file.
    ASSERT_EQ(working.size(), 2u);
    EXPECT_NE(first.st().logWork.Path(), second.st().logWork.Path());
    EXPECT_EQ(ReadAll(first.st().logWork.Path()), Text(first.lines()));
    EXPECT_EQ(ReadAll(second.st().logWork.Path()), Text(second.lines()));
    EXPECT_NE(ReadAll(first.st().logWork.Path()).find("Hello TolvanQV-Zeza User!"), std::string::npos);
}

TEST_F(LogWorkingFileTest, AClearOfThePaneDoesNotReachTheWorkingFile) {
    ASSERT_TRUE(StartWorking(rig, logDir()));
    GrowTo(rig, 12);
    const std::string cleared = ReadAll(rig.st().logWork.Path());
    ClearInformation1Click(rig.st());
    // Seven fresh lines put the cleared pane over the six-line limit again, so the close below
    // does write a log. The working file holds the lines from before and after the clear, the
    // finished log only those after it.
    GrowTo(rig, 7);
    EXPECT_EQ(ReadAll(rig.st().logWork.Path()), cleared + Text(rig.lines()));
    // The finished log follows the pane, as it always did.
    EXPECT_TRUE(FormClose(rig.st()));
    EXPECT_EQ(Entries(logDir()), std::vector<std::string>{autoName_});
    EXPECT_EQ(ReadAll(logDir() / autoName_), Text(rig.lines()));
}

TEST_F(LogWorkingFileTest, TheCloseRemovesItOnlyOnceTheLogIsSafe) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> arrange;
        // closes is what FormClose returns, kept is whether the working file is still there
        // afterwards. It goes when the log was written or the settings ask for none, and stays
        // when a wanted log could not be written, since its lines would then be nowhere on disk.
        bool closes;
        bool kept;
    } cases[] = {
        {"automatic log written", [&](Rig& r) { GrowTo(r, 7); }, true, false},
        {"six lines: no log by the rule", [&](Rig& r) { GrowTo(r, 6); }, true, false},
        {"log off",
         [&](Rig& r) {
             GrowTo(r, 9);
             cfg(r).CheckBoxLog.SetChecked(false);
         },
         true, false},
        {"operator's file without a name", [&](Rig& r) { UserLog(r, 0, ""); }, true, false},
        {"operator's file written", [&](Rig& r) { UserLog(r, 1, (dir_ / "mine.log").string()); }, true,
         false},
        {"appended", [&](Rig& r) { UserLog(r, 2, (dir_ / "line.log").string()); }, true, false},
        {"automatic log failed",
         [&](Rig& r) {
             GrowTo(r, 7);
             fs::create_directories(logDir() / autoName_);
         },
         true, true},
        {"append failed", [&](Rig& r) { UserLog(r, 2, (dir_ / "missing" / "a.log").string()); }, true, true},
        {"replace failed: the window stays open",
         [&](Rig& r) { UserLog(r, 0, (dir_ / "missing" / "a.log").string()); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(logDir());
        fs::create_directory(logDir());
        Rig r;
        Prepare(r);
        ASSERT_TRUE(StartWorking(r, logDir()));
        const std::string path = r.st().logWork.Path();
        c.arrange(r);
        EXPECT_EQ(FormClose(r.st()), c.closes);
        EXPECT_EQ(fs::exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadAll(path), SinceStart(r));
        }
        if (!c.closes) {
            // Still running: the lines go on to the file, and a good close then removes it.
            r.st().log.WriteInfo("after the refusal");
            EXPECT_NE(ReadAll(path).find("after the refusal\r\n"), std::string::npos);
            // The refused close must leave the run fully working: the file is still the log's
            // sink, and a later close that succeeds removes it as usual.
            UserLog(r, 0, (dir_ / "good.log").string());
            EXPECT_TRUE(FormClose(r.st()));
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

TEST_F(LogWorkingFileTest, ALineCutShortIsTakenBack) {
    ASSERT_TRUE(StartWorking(rig, logDir()));
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Each of the four lines takes 43 bytes: 11 for the time, 30 for the text and 2 for the line
    // end. Two lines fill 86, and the third stops after 14 bytes. It has to be cut back to 86, or
    // the next line would be joined to a fragment.
    small.rlim_cur = 100; // room for two lines and part of a third
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 4; ++i)
        rig.st().log.WriteInfo("Chip 1 : Do Programming......" + std::to_string(i));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // With the limit lifted, the same file takes lines again. The two failed writes did not end
    // the working file; they only left their own lines out of it.
    rig.st().log.WriteInfo("room again");
    EXPECT_EQ(ReadAll(rig.st().logWork.Path()), "> 14:03:27 Chip 1 : Do Programming......0\r\n"
                                                "> 14:03:27 Chip 1 : Do Programming......1\r\n"
                                                "> 14:03:27 room again\r\n");
    EXPECT_EQ(rig.lines().size(), 8u) << "the pane has every line";
}

TEST_F(LogWorkingFileTest, NoLogDirectoryMeansNoWorkingFileAndTheRunGoesOn) {
    fs::remove_all(logDir());
    EXPECT_FALSE(StartWorking(rig, logDir()));
    GrowTo(rig, 8);
    EXPECT_EQ(rig.lines().size(), 8u);
    EXPECT_TRUE(FormClose(rig.st()));
    EXPECT_EQ(rig.ui.boxes.size(), 1u); // the automatic log's own failure, as before
}

TEST_F(LogWorkingFileTest, ADeadRunsFileBecomesALogNamedFromItsLastLine) {
    const fs::path dead = DeadRun(10, 2024, 5, 6, 15, 30, 9);
    const std::vector<std::string> made = RecoverWorkingLogs(logDir().string());
    // The run started at 14:03:27 but its file was last written at 15:30:09. The expected name
    // shows that recovery goes by the time of the last write and not by the start time in the
    // working file's name.
    const fs::path log = logDir() / "QV_2024_05_06_15_30_09.log";
    EXPECT_EQ(made, std::vector<std::string>{log.string()});
    EXPECT_EQ(Entries(logDir()), std::vector<std::string>{log.filename().string()});
    EXPECT_EQ(ReadAll(log), deadText_);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(RecoverWorkingLogs(logDir().string()).empty()) << "once only";
}

TEST_F(LogWorkingFileTest, AKeptLogNeverReplacesAFinishedOne) {
    const std::string finished = "a finished log\r\n";
    std::ofstream(logDir() / "QV_2024_05_06_15_30_09.log", std::ios::binary) << finished;
    std::ofstream(logDir() / "QV_2024_05_06_15_30_09_1.log", std::ios::binary) << finished;
    DeadRun(8, 2024, 5, 6, 15, 30, 9);
    const std::string first = deadText_;
    DeadRun(9, 2024, 5, 6, 15, 30, 9);
    const std::string second = deadText_;
    EXPECT_EQ(RecoverWorkingLogs(logDir().string()).size(), 2u);
    EXPECT_EQ(ReadAll(logDir() / "QV_2024_05_06_15_30_09.log"), finished);
    EXPECT_EQ(ReadAll(logDir() / "QV_2024_05_06_15_30_09_1.log"), finished);
    // The plain name and _1 are taken, so the two recovered logs go to _2 and _3. Which file gets
    // which number depends on the order the directory is read in, so both ways round are accepted.
    // The 8 and 9 lines make the two texts different.
    const std::string a = ReadAll(logDir() / "QV_2024_05_06_15_30_09_2.log");
    const std::string b = ReadAll(logDir() / "QV_2024_05_06_15_30_09_3.log");
    EXPECT_TRUE((a == first && b == second) || (a == second && b == first));
    EXPECT_TRUE(Working().empty());
}

TEST_F(LogWorkingFileTest, ADeadRunWithOnlyTheStartUpLeavesNothing) {
    // Six lines: the described log would not have been written either.
    const fs::path dead = DeadRun(6, 2024, 5, 6, 15, 30, 9);
    // The six-line rule holds for recovery as well: the dead run's file is removed, and no log is
    // made from it.
    EXPECT_TRUE(RecoverWorkingLogs(logDir().string()).empty());
    EXPECT_TRUE(fs::is_empty(logDir()));
}

TEST_F(LogWorkingFileTest, ARunningProgramsFileAndStrangeNamesAreLeftAlone) {
    ASSERT_TRUE(StartWorking(rig, logDir()));
    // Seven of these ten lines are in the working file, enough for a log by the six-line rule.
    // What protects the file from recovery is that its run still holds the lock.
    GrowTo(rig, 10);
    const std::string live = rig.st().logWork.Path();
    // Named like working files, but a link to a file elsewhere and a FIFO.
    const fs::path elsewhere = dir_ / "elsewhere.txt";
    // Two hundred line ends would pass the six-line rule, so a recovery that followed the link
    // would produce a log from this file, and the check for an empty result would fail.
    std::ofstream(elsewhere) << std::string(200, '\n');
    fs::create_symlink(elsewhere, logDir() / ".QV_link.part");
    // Opening a FIFO for reading normally waits for a writer. A recovery that opened it that way
    // would hang here and hold up the start of the program.
    ASSERT_EQ(mkfifo((logDir() / ".QV_fifo.part").c_str(), 0600), 0);
    EXPECT_TRUE(RecoverWorkingLogs(logDir().string()).empty());
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::is_symlink(logDir() / ".QV_link.part"));
    EXPECT_TRUE(fs::is_fifo(logDir() / ".QV_fifo.part"));
    EXPECT_EQ(ReadAll(elsewhere), std::string(200, '\n'));
    // The run writes on after the recovery, and the line must arrive at the same path. This would
    // fail if the file had been moved or replaced under the running program.
    rig.st().log.WriteInfo("still mine");
    EXPECT_EQ(ReadAll(live), SinceStart(rig));
}

} // namespace
} // namespace tqv::test
