// The operations end to end against two in-process simulated programmers.

#include "app/operations.h"
#include "support/ops_rig.h"

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

TEST(Operations, AutoOnSmallFlashBothChannels) {
    OpsRig rig;
    rig.Connect();
    ASSERT_TRUE(rig.station.channel1.Connected);
    ASSERT_TRUE(rig.station.channel2.Connected);
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    rig.station.panel.EnEraseChk.checked = true;
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    EXPECT_TRUE(rig.HasLine("C1: Operation Success!"));
    EXPECT_TRUE(rig.HasLine("C2: Operation Success!"));
    // Per channel: the completions of programming and of verification, and the burn.
    EXPECT_EQ(rig.station.link.OkTotal, 6);
    for (auto* s : {&rig.sim1, &rig.sim2})
        for (uint32_t i = 0; i < rig.station.chip.ChipSize; i += 4093) {
            uint8_t b = 0;
            s->Chip().Read(i, &b, 1);
            ASSERT_EQ(b, rig.station.buffer[i]) << i;
        }
}

TEST(Operations, AutoOnLargeFlashStreams) {
    OpsRig rig;
    rig.Connect();
    rig.Choose("W25x32xx");
    rig.LoadPattern();
    // The short stream start of Auto carries no settings: the programmer has them from
    // the download.
    rig.station.panel.SpdBtnDownLoad.Click();
    rig.RunUntilIdle();
    rig.station.panel.SpdBtnAutoP.Click();
    rig.RunUntilIdle();
    EXPECT_TRUE(rig.HasLine("C1: Operation Success!"));
    EXPECT_TRUE(rig.HasLine("C2: Operation Success!"));
    EXPECT_TRUE(rig.ui.boxes.empty()) << rig.ui.boxes.front().text;
    for (uint32_t i = 0; i < rig.station.chip.ChipSize; i += 1) {
        uint8_t b = 0;
        rig.sim1.Chip().Read(i, &b, 1);
        ASSERT_EQ(b, rig.station.buffer[i]) << i;
    }
}

} // namespace
} // namespace tqv::test
