// The information pane's commands: clear, copy, save.

#include "app/info_pane.h"
#include "support/fakes.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tqv {
namespace {

// Clicks the information pane's menu entries and checks what reaches the pane, the clipboard and
// the disk. SetUp logs three lines, and want_ holds the same lines as a saved file should have
// them. The file dialog is a fake: a test queues a path before the click, and an empty queue acts
// as a cancel. Saved files are read back in binary, so line ends are compared byte for byte.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InfoPane : public test::ScratchDirTest {
protected:
    InfoPane() : ScratchDirTest("tqv_pane") {}
    void SetUp() override {
        // GoogleTest calls only this override, so the base class's set-up has to be called by
        // hand.
        ScratchDirTest::SetUp();
        log().WriteInfo("3.3V Interface is selected!");
        // Direct adds the text without the "> 14:03:27 " stamp, while WriteInfoC2 puts "C2: "
        // after it, as want_ shows.
        log().Direct("..............................................");
        log().WriteInfoC2("中文 Operation Success!");
    }
    InfoLog& log() { return rig.st().log; }
    Panel& panel() { return rig.st().panel; }
    std::vector<std::string> DirEntries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // directory_iterator gives entries in no fixed order; sorting makes the lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::Rig rig;
    // The expected text relies on the rig's clock standing at 14:03:27.
    const std::string want_ = "> 14:03:27 3.3V Interface is selected!\r\n"
                              "..............................................\r\n"
                              "> 14:03:27 C2: 中文 Operation Success!\r\n";
};

TEST_F(InfoPane, ClearRemovesEveryLineAndCountsTheClear) {
    panel().ClearInformation1.Click();
    EXPECT_TRUE(rig.lines().empty());
    EXPECT_EQ(panel().InfoMemo.clears, 1u);
    panel().ClearInformation1.Click(); // an empty pane: nothing to see, no fault
    EXPECT_TRUE(rig.lines().empty());
    log().WriteInfo("after");
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"> 14:03:27 after"});
}

TEST_F(InfoPane, CopyPutsThePlainTextOnTheClipboard) {
    panel().CopyInformation1.Click();
    // Unlike a saved file, the copy separates lines with a bare LF and has none after the last:
    // three lines, two breaks.
    EXPECT_EQ(rig.ui.clipboard,
              "> 14:03:27 3.3V Interface is selected!\n..............................................\n"
              "> 14:03:27 C2: 中文 Operation Success!");
    panel().ClearInformation1.Click();
    // The old text shows that copying an empty pane overwrites the clipboard instead of leaving it
    // alone.
    rig.ui.clipboard = "old";
    panel().CopyInformation1.Click();
    EXPECT_EQ(rig.ui.clipboard, "");
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(InfoPane, SaveWritesCrLfLinesFromEitherMenu) {
    for (Button* entry : {&panel().SaveInformationtoFile1, &panel().SaveInfotoFile1}) {
        // Naming the file after the entry gives each menu its own target, so the second save
        // cannot pass on the first one's file.
        const fs::path target = dir_ / (std::string(entry->name) + ".log");
        rig.files.answers.push_back(target.string());
        entry->Click();
        EXPECT_EQ(ReadAll(target), want_);
    }
    ASSERT_EQ(rig.files.asked.size(), 2u);
    EXPECT_EQ(rig.files.asked[0].filter, "All Log Files(*.Log)|*.log");
    EXPECT_EQ(rig.files.asked[0].defaultExt, "*.log");
    EXPECT_TRUE(rig.ui.boxes.empty());
    // Saving logs nothing: the pane still has its three lines.
    EXPECT_EQ(rig.lines().size(), 3u);
}

TEST_F(InfoPane, SaveReplacesAnOlderFileWholeAndKeepsItsRights) {
    const fs::path target = dir_ / "info.log";
    // The old content is far longer than the new, so a tail left behind would show. The temporary
    // stream closes at the end of this statement, before the save.
    std::ofstream(target) << std::string(10000, 'x');
    // These rights are 0640, which differ from the 0644 a new file gets under the common umask
    // 022, so a replacement that lost them would be noticed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    rig.files.answers.push_back(target.string());
    panel().SaveInformationtoFile1.Click();
    EXPECT_EQ(ReadAll(target), want_);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"info.log"}) << "no temporary file is left";
}

TEST_F(InfoPane, CancelledSaveDoesNothing) {
    panel().SaveInformationtoFile1.Click(); // no answer scripted: the operator cancels
    EXPECT_TRUE(DirEntries().empty());
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(InfoPane, FailedSaveShowsTheSystemsReasonAndChangesNothing) {
    struct Case {
        fs::path target;
        std::string box;
    } cases[] = {
        {dir_ / "missing" / "info.log", "Cannot create file \"" + (dir_ / "missing" / "info.log").string() +
                                            "\": No such file or directory"},
        {dir_ / "adir", "Cannot write file \"" + (dir_ / "adir").string() + "\": Is a directory"},
    };
    // The table above only holds paths; the directory must exist before the loop reaches the
    // second case.
    fs::create_directory(dir_ / "adir");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        rig.ui.boxes.clear();
        rig.files.answers.push_back(c.target.string());
        panel().SaveInformationtoFile1.Click();
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(rig.ui.boxes[0].text, c.box);
        EXPECT_EQ(rig.lines().size(), 3u);
    }
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"adir"}) << "no temporary file is left";
    EXPECT_TRUE(fs::is_empty(dir_ / "adir"));
}

} // namespace
} // namespace tqv
