// The firmware image at start-up and "Do Firmware Upgrade", on simulated programmers.

#include "app/firmware_commands.h"
#include "app/startup.h"
#include "sim/firmware_maker.h"
#include "support/ops_rig.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tqv::test {
namespace {

// Runs the start-up load of the firmware image and the upgrade command against two simulated
// programmers, and judges the outcome by log lines, message boxes and station state. Each test
// prepares the image in the scratch directory, builds an OpsRig with a version per programmer and
// calls Start. The image has to be on disk before Start, because it is loaded there, ahead of the
// search that may upgrade older programmers on its own. Tests of the command then click the menu
// entry.
class FirmwareCommand : public ScratchDirTest {
protected:
    FirmwareCommand() : ScratchDirTest("tqv_fwcmd") {}
    void PutImage(const std::vector<uint8_t>& bytes) { WriteFile(FirmwareImageName, bytes); }
    // A station whose start-up found the image (or not) in dir_, then searched.
    void Start(OpsRig& rig) {
        rig.station.StartDir = dir_.string();
        LoadStartupFirmware(rig.station);
        rig.Connect();
        rig.RunUntilIdle();
    }
};

TEST_F(FirmwareCommand, StartUpLoadsAGoodImageAndUpgradesAnOlderProgrammer) {
    PutImage(sim::MakeFirmwareImage("V3.20"));
    // Only the second programmer is older than the V3.20 image, so Start alone upgrades it, with
    // no click. The first has the same version and is left as it is.
    OpsRig rig(Edition::English, {.version = "V3.20"}, {.version = "V3.19"});
    Start(rig);
    EXPECT_TRUE(rig.station.firmware.FirmwareValid);
    EXPECT_FALSE(rig.HasLine("not Found"));
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_TRUE(rig.HasLine("C1: Find Device: TolvanQV-Zeza V3.20!"));
    EXPECT_TRUE(rig.HasLine("Firmware 2 Upgrade Completed!"));
    EXPECT_FALSE(rig.HasLine("开始升级编程器1固件"));
}

TEST_F(FirmwareCommand, AnImageThatCannotBeReadIsReportedAndStartUpGoesOn) {
    // Root ignores permission bits, so the file would load in spite of perms::none and the
    // expected box would not come.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    PutImage(sim::MakeFirmwareImage("V3.20"));
    fs::permissions(dir_ / FirmwareImageName, fs::perms::none);
    OpsRig rig(Edition::English, {.version = "V3.00"}, {.version = "V3.00"});
    Start(rig);
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
    EXPECT_NE(rig.ui.boxes[0].text.find("TLxQVZeza.TFR"), std::string::npos);
    EXPECT_FALSE(rig.station.firmware.FirmwareValid);
    // V3.00 would count as older than the V3.20 image had it been loaded. Both programmers must
    // still be found normally.
    EXPECT_EQ(rig.station.link.DevicesFound, 2) << "without an image no programmer is older";
}

TEST_F(FirmwareCommand, DoFirmwareUpgradeUpgradesEveryProgrammerFound) {
    PutImage(sim::MakeFirmwareImage("V3.20"));
    // Both already have the image's version, so the search upgrades neither. The completion lines
    // below therefore come from the click, which upgrades regardless of version.
    OpsRig rig(Edition::English, {.version = "V3.20"}, {.version = "V3.20"});
    Start(rig);
    ASSERT_EQ(rig.station.link.DevicesFound, 2);
    rig.station.panel.DoFirmwareUpgrade1.Click();
    rig.RunUntilIdle();
    EXPECT_TRUE(rig.HasLine("Firmware 1 Upgrade Completed!"));
    EXPECT_TRUE(rig.HasLine("Firmware 2 Upgrade Completed!"));
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_EQ(rig.sim1.Refusals() + rig.sim2.Refusals(), 0u);
}

TEST_F(FirmwareCommand, DoFirmwareUpgradeUpgradesTheProgrammerThatAnsweredNotTheFirstChannel) {
    PutImage(sim::MakeFirmwareImage("V3.20"));
    sim::SimOptions silent{.version = "V3.20"};
    // With 0 the first programmer never answers the search, so one device is found and it sits on
    // channel 2. The count of devices thus says nothing about which channel to use.
    silent.faults.silenceAfter = 0;
    OpsRig rig(Edition::English, silent, {.version = "V3.20"});
    Start(rig);
    ASSERT_EQ(rig.station.link.DevicesFound, 1);
    ASSERT_FALSE(rig.station.channel1.Connected);
    ASSERT_TRUE(rig.station.channel2.Connected);
    rig.station.panel.DoFirmwareUpgrade1.Click();
    rig.RunUntilIdle();
    EXPECT_TRUE(rig.HasLine("Firmware 2 Upgrade Completed!"));
    EXPECT_FALSE(rig.HasLine("开始升级编程器1固件"));
    // A request sent to the silent programmer could only end in a time-out, so these lines must be
    // absent too.
    EXPECT_FALSE(rig.HasLine("Programmer 1 : Operation Time Out!"));
    EXPECT_FALSE(rig.HasLine("Chip 1 : Operation Time Out"));
}

TEST_F(FirmwareCommand, DoFirmwareUpgradeWithoutAnImageOrAProgrammerSaysWhy) {
    const std::vector<uint8_t> good = sim::MakeFirmwareImage("V3.20");
    std::vector<uint8_t> badSum = good;
    // Flipping one bit of the last byte always changes it, so the image no longer passes the check
    // at start-up.
    badSum.back() ^= 1;
    const struct {
        const char* what;
        std::vector<uint8_t> atStart; // empty: no file
        bool removeAfterStart;
        int programmers;
        const char* box;
        bool validAfter;
    } cases[] = {
        {"no image file", {}, false, 2, "File \"TLxQVZeza.TFR\" not found, please confirm!", false},
        {"the image removed since start-up", good, true, 2,
         "File \"TLxQVZeza.TFR\" not found, please confirm!", false},
        {"an image with a wrong sum", badSum, false, 2, "No Device is Connected!", false},
        {"no programmer found", good, false, 0, "No Device is Connected!", true},
    };
    // The file is looked for again at the click: a good image deleted after Start gives the "not
    // found" box and also ends with FirmwareValid false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one directory, so the image of the previous round must go. Removing a
        // file that does not exist is no error here.
        fs::remove(dir_ / FirmwareImageName);
        if (!c.atStart.empty()) PutImage(c.atStart);
        OpsRig rig(Edition::English, {.version = "V3.20"}, {.version = "V3.20"});
        if (c.programmers == 0) rig.ports.ports.clear();
        Start(rig);
        if (c.removeAfterStart) fs::remove(dir_ / FirmwareImageName);
        // Start may have shown boxes of its own; clearing them lets the count of one below belong
        // to the click alone.
        rig.ui.boxes.clear();
        rig.station.panel.DoFirmwareUpgrade1.Click();
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].text, c.box);
        EXPECT_EQ(rig.station.firmware.FirmwareValid, c.validAfter);
        // Checked without running the rig further: a refusal is complete when the click returns
        // and leaves no operation behind.
        EXPECT_FALSE(rig.Running());
        EXPECT_FALSE(rig.HasLine("开始升级编程器"));
    }
}

TEST_F(FirmwareCommand, DoFirmwareUpgradeLeavesARunningOperationAlone) {
    PutImage(sim::MakeFirmwareImage("V3.20"));
    OpsRig rig(Edition::English, {.version = "V3.20"}, {.version = "V3.20"});
    Start(rig);
    rig.Choose("W25x40xx");
    rig.station.panel.SpdBtnErase.Click(); // both channels busy until the programmers answer
    // If the erase were already over, the next click would start a real upgrade and the test would
    // prove nothing about a busy station.
    ASSERT_TRUE(rig.station.channel1.Busy && rig.station.channel2.Busy);
    rig.station.panel.DoFirmwareUpgrade1.Click();
    rig.RunUntilIdle();
    EXPECT_FALSE(rig.HasLine("开始升级编程器"));
    EXPECT_TRUE(rig.HasLine("C1: Operation Success!"));
    EXPECT_TRUE(rig.HasLine("C2: Operation Success!"));
    EXPECT_EQ(rig.sim1.Refusals() + rig.sim2.Refusals(), 0u);
}

} // namespace
} // namespace tqv::test
