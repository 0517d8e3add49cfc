// The main window's first show and its close, on the fakes.

#include "app/startup.h"
#include "core/format.h"
#include "support/fakes.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tqv {
namespace {

// Runs a test in a fresh current directory and goes back afterwards.
class InTempDir : public test::ScratchDirTest {
protected:
    // The name passed on is the base's label for the scratch directory; the path itself is read
    // from dir_ once the base's SetUp has run.
    InTempDir() : ScratchDirTest("tqv_startup") {}
    void SetUp() override {
        // Taken before the base's SetUp, because gtest calls TearDown even after a fatal failure
        // in SetUp, and back_ must hold a real path by then.
        back_ = fs::current_path();
        ScratchDirTest::SetUp();
        // A fatal failure in the base only returns from the base's own function, so it has to be
        // asked for here; otherwise the test would change into a directory that may not exist.
        if (HasFatalFailure()) return;
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Leaves the scratch directory before the base's TearDown deals with it. current_path gave
        // an absolute path, so this works even when a test has deleted the directory it stood in.
        fs::current_path(back_);
        ScratchDirTest::TearDown();
    }
    fs::path back_;
};

using StartUp = InTempDir;

// In log order. The first line appears only when the image is missing, so tests that have an image
// compare from the second line on.
const std::vector<std::string> FirstLines{
    "> 14:03:27 File of \"TLxQVZeza.TFR\" not Found!",
    "> 14:03:27 Hello TolvanQV-Zeza User! ----- 2024-05-06",
    "> 14:03:27 3.3V Interface is selected!",
};

TEST_F(StartUp, WritesTheFirstLinesInBothEditionsWithOrWithoutAnImage) {
    // Drops the missing-image line and leaves two lines, the greeting and the interface.
    const std::vector<std::string> withImage(FirstLines.begin() + 1, FirstLines.end());
    struct Case {
        Edition edition;
        bool imagePresent;
        const char* box; // nullptr: none
    } cases[] = {
        {Edition::English, false, "File \"TLxQVZeza.TFR\" not found, please confirm!"},
        {Edition::English, true, nullptr},
        {Edition::Chinese, false, "文件\"TLxQVZeza.TFR\"没有找到，请确认！"},
        {Edition::Chinese, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.edition == Edition::English ? "English" : "Chinese")
                                        << (c.imagePresent ? " with image" : " without image"));
        // All four cases share one directory, so each sets the file's state itself: the third has
        // to remove what the second wrote. The temporary stream closes at the end of its
        // statement, so the text is on disk before FormShow looks for it.
        if (c.imagePresent)
            std::ofstream(dir_ / FirmwareImageName) << "not an image";
        else
            fs::remove(dir_ / FirmwareImageName);
        // A new rig for each case, so that lines and boxes start empty and the count of one box
        // holds.
        test::Rig rig(c.edition);
        FormShow(rig.st());
        // A present file is loaded; one that is not a good image is silently not valid.
        EXPECT_EQ(rig.lines(), c.imagePresent ? withImage : FirstLines);
        if (c.box) {
            // Fatal, since the next two checks index the first box.
            ASSERT_EQ(rig.ui.boxes.size(), 1u);
            EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Information);
            EXPECT_EQ(rig.ui.boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(rig.ui.boxes.empty());
        }
        // False in all four cases: the image is either absent or a short text that is no image.
        EXPECT_FALSE(rig.st().firmware.FirmwareValid);
        EXPECT_EQ(rig.st().StartDir, dir_.string());
        EXPECT_TRUE(fs::is_directory(dir_ / LogDirName));
    }
}

TEST_F(StartUp, TheBoxOpensAfterTheMissingImageLine) {
    test::Rig rig;
    // Stays 0 if no box opens, which fails the check below as well.
    size_t linesWhenShown = 0;
    rig.ui.onBox = [&](const test::Box&) { linesWhenShown = rig.lines().size(); };
    FormShow(rig.st());
    // One line means that the missing-image line is already in the log while the greeting and the
    // interface line are still to come.
    EXPECT_EQ(linesWhenShown, 1u);
}

TEST_F(StartUp, RefreshesThePortsThenSearchesAfterTheGreeting) {
    test::Rig rig;
    std::vector<std::pair<std::string, size_t>> clicks;
    Panel& p = rig.st().panel;
    // These handlers take the place of the real ones, so neither a refresh nor a search runs; each
    // notes its name and how many log lines exist at that moment.
    p.BitBtnFresh.onClick = [&] { clicks.emplace_back("fresh", rig.lines().size()); };
    p.BitBtnFindCOM.onClick = [&] { clicks.emplace_back("find", rig.lines().size()); };
    FormShow(rig.st());
    // No image exists here, so all three first lines are out before either click. The vector also
    // fixes the order and that each button is clicked once.
    const std::vector<std::pair<std::string, size_t>> want{{"fresh", 3}, {"find", 3}};
    EXPECT_EQ(clicks, want);
}

TEST_F(StartUp, SetsTheCaptionsOfEachEdition) {
    for (Edition e : {Edition::English, Edition::Chinese}) {
        test::Rig rig(e);
        Panel& p = rig.st().panel;
        int chipChanges = 0;
        // Counts every change event of the chip field, so that setting its text or placeholder
        // during FormShow would show up.
        p.MCUNameEdit.onChange = [&] { ++chipChanges; };
        FormShow(rig.st());
        const bool en = e == Edition::English;
        EXPECT_EQ(p.SpdBtnExit.caption, en ? "Exit" : "退出");
        EXPECT_EQ(p.SpeedButtonRD.caption, en ? "Read Chip" : "读取目标芯片");
        EXPECT_EQ(p.TabSheetChip.caption, en ? "Chip Set" : " 芯片配置  ");
        EXPECT_EQ(p.TabSheetFlash.caption, en ? "Data View" : "  数据显示  ");
        EXPECT_EQ(p.TabProCtrl.caption, en ? "Chip Setting" : "烧写器控制");
        EXPECT_EQ(p.StatusBar1.panels[2].text, en ? "Total OK:" : "烧写OK总数: 0");
        EXPECT_EQ(p.StatusBar1.panels[3].text, en ? "Total NG:" : "烧写NG总数: 0");
        EXPECT_EQ(p.MCUNameEdit.placeholder, en ? "Pleaseinput Chip......" : "请选择芯片的型号...");
        // The relabelled port box is overwritten by the port search of the last step,
        // which finds no port here.
        EXPECT_EQ(p.ComboBoxCOM.text, "No Device Avalible");
        EXPECT_EQ(p.RadioGrpSumDP.items[0], en ? "Display Chip ACC Sum" : "显示芯片校验和");
        EXPECT_EQ(p.RadioGrpSumDP.index, 0);
        // Hints and menus are the same in both.
        EXPECT_EQ(p.SpdBtnExit.hint, "Exit Application");
        EXPECT_EQ(p.Exit1.caption, "E&xit");
        EXPECT_EQ(chipChanges, 0) << "relabelling the chip field is no chip choice";
        EXPECT_FALSE(p.TabChipSet.visible);
        EXPECT_FALSE(p.TabSheetFlash.visible);
        EXPECT_EQ(p.PageControlMain.active, 0);
        EXPECT_EQ(p.InfoPanel.caption, "Device = ??????");
        EXPECT_EQ(p.TQVProgrammer.caption, "TolvanQV-Zeza Flash Programmer");
        // The application title has two spaces before Flash where the window's caption has one,
        // and it is the same in both editions.
        EXPECT_STREQ(msg::AppTitle(e), "TolvanQV-Zeza  Flash Programmer");
    }
}

TEST_F(StartUp, GoesOnWhenTheLogDirectoryCannotBeMade) {
    // A file where the directory should be: creating it fails, even for root.
    std::ofstream(dir_ / LogDirName) << "in the way";
    test::Rig rig;
    EXPECT_NO_THROW(FormShow(rig.st()));
    EXPECT_EQ(rig.lines(), FirstLines);
    // The file in the way must survive: FormShow may neither delete nor replace it.
    EXPECT_TRUE(fs::is_regular_file(dir_ / LogDirName));
}

TEST_F(StartUp, GoesOnInACurrentDirectoryThatCannotBeWritten) {
    // The directory can still be entered and listed, but nothing can be created in it.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    {
        test::Rig rig;
        EXPECT_NO_THROW(FormShow(rig.st()));
        EXPECT_EQ(rig.lines(), FirstLines);
    }
    // Root may write anyway; a current directory that no longer exists cannot be
    // written by anyone.
    fs::permissions(dir_, fs::perms::owner_all);
    // The directory is entered first and removed afterwards; it is empty, so the system lets it go
    // while the process still stands in it.
    const fs::path gone = dir_ / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    test::Rig rig;
    EXPECT_NO_THROW(FormShow(rig.st()));
    EXPECT_EQ(rig.lines(), FirstLines);
    EXPECT_FALSE(fs::exists(gone / LogDirName));
}

TEST(Shutdown, ExitClosesOpenPortsAndAsksTheWindowToClose) {
    // The unary plus turns each captureless lambda into a plain function pointer, which gives both
    // list elements one type. Each picks the button for its pass, so the speed button and the menu
    // entry go through the same checks.
    for (Button* (*entry)(Panel&) :
         {+[](Panel& p) { return &p.SpdBtnExit; }, +[](Panel& p) { return &p.Exit1; }}) {
        test::Rig rig;
        rig.port1.Open("/dev/ttyUSB0");
        rig.port2.Open("/dev/ttyUSB1");
        entry(rig.st().panel)->Click();
        EXPECT_FALSE(rig.port1.IsOpen());
        EXPECT_FALSE(rig.port2.IsOpen());
        EXPECT_EQ(rig.port1.closes, 1);
        EXPECT_EQ(rig.port2.closes, 1);
        EXPECT_TRUE(rig.st().panel.TQVProgrammer.closeRequested);
        // The close that follows finds the ports closed and lets the window go.
        EXPECT_TRUE(FormClose(rig.st()));
        // Still 1 after FormClose: a port that is already closed is not closed a second time.
        EXPECT_EQ(rig.port1.closes, 1);
        EXPECT_EQ(rig.port2.closes, 1);
    }
}

TEST(Shutdown, CloseBoxClosesWhicheverPortIsOpen) {
    test::Rig rig;
    rig.port2.Open("/dev/ttyUSB1");
    EXPECT_TRUE(FormClose(rig.st()));
    // Port 1 was never opened, so its count stays 0, while port 2 is closed although port 1 is not
    // open.
    EXPECT_EQ(rig.port1.closes, 0);
    EXPECT_EQ(rig.port2.closes, 1);
    EXPECT_FALSE(rig.port2.IsOpen());
}

} // namespace
} // namespace tqv
