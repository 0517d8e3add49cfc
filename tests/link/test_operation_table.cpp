// The table of the channel's operations walked as a whole: a step without its row would
// start nothing and leave the channel waiting for an answer to a request never sent, a
// streamed stand-in that drifts from its block row would tell or time a different
// operation, and a chain of steps that loops would never end.

#include "link/operation_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tqv {
namespace {

std::string NameOf(const StepRow& row) {
    return "step " + std::to_string(static_cast<int>(row.Name));
}

TEST(OperationTable, EveryStepHasExactlyOneRowThatStartsSomething) {
    size_t count = 0;
    const StepRow* rows = StepRows(count);
    ASSERT_EQ(count, StepCount) << "a step without a row, or a row without a step";
    std::set<Step> seen;
    for (size_t i = 0; i < count; ++i) {
        const StepRow& row = rows[i];
        EXPECT_TRUE(seen.insert(row.Name).second) << NameOf(row) << " has two rows";
        EXPECT_EQ(&RowOf(row.Name), &row) << NameOf(row);
        if (row.Name == Step::None) continue;
        EXPECT_NE(row.Request, nullptr) << NameOf(row) << " sends nothing";
        EXPECT_NE(row.State, StIdle) << NameOf(row) << " awaits nothing";
        EXPECT_NE(row.Allowance, nullptr) << NameOf(row);
        EXPECT_EQ(row.Line == nullptr, row.Form == LineForm::None) << NameOf(row);
    }
}

TEST(OperationTable, AStreamedStandInIsTheSameStepSentAnotherWay) {
    size_t count = 0;
    const StepRow* rows = StepRows(count);
    ChipProfile chip;
    chip.SizeKiB = 1024;
    chip.EraseTime = 300;
    for (size_t i = 0; i < count; ++i) {
        const StepRow& row = rows[i];
        if (!row.Streams) {
            EXPECT_EQ(row.Streamed, Step::None) << NameOf(row);
            continue;
        }
        const StepRow& streamed = RowOf(row.Streamed);
        ASSERT_NE(streamed.Name, Step::None) << NameOf(row);
        EXPECT_EQ(streamed.Streams, nullptr) << NameOf(row) << ": a stand-in has no stand-in of its own";
        EXPECT_NE(streamed.State, row.State) << NameOf(row);
        EXPECT_NE(streamed.Request, row.Request) << NameOf(row);
        EXPECT_EQ(streamed.Line, row.Line) << NameOf(row);
        EXPECT_EQ(streamed.Form, row.Form) << NameOf(row);
        EXPECT_EQ(streamed.Allowance(chip), row.Allowance(chip)) << NameOf(row);
        EXPECT_EQ(streamed.Ticks, row.Ticks) << NameOf(row);
        EXPECT_EQ(streamed.Arm, row.Arm) << NameOf(row);
        EXPECT_EQ(streamed.ProgressTotal, row.ProgressTotal) << NameOf(row);
        EXPECT_EQ(streamed.Next, row.Next) << NameOf(row);
        EXPECT_EQ(streamed.EndsBurn, row.EndsBurn) << NameOf(row);
    }
}

TEST(OperationTable, EveryChainOfStepsEndsAndAnAutomaticRunEndsInABurn) {
    size_t count = 0;
    const StepRow* rows = StepRows(count);
    for (size_t i = 0; i < count; ++i) {
        const StepRow* row = &rows[i];
        const bool chained = row->Next != Step::None;
        size_t steps = 0;
        while (row->Next != Step::None && steps <= count) {
            row = &RowOf(row->Next);
            ++steps;
        }
        EXPECT_LE(steps, count) << NameOf(rows[i]) << " starts a chain that never ends";
        // The steps of a chain are one operation: it ends with the burn that counts its chip.
        if (chained) {
            EXPECT_TRUE(row->EndsBurn) << NameOf(rows[i]);
        }
    }
}

TEST(OperationTable, TheChipDecidesWhichFormOfAStepRuns) {
    ChipProfile spiFlash;
    spiFlash.FamilyCode = 0;
    const ChipProfile small = spiFlash;
    ChipProfile large = spiFlash;
    large.LargeFlash = true;
    ChipProfile pagedLarge = large;
    pagedLarge.FamilyCode = PagedFlashFamily;
    ChipProfile eepromLarge = large; // an EEPROM is written over in blocks whatever its row says
    eepromLarge.FamilyCode = 0xA0;
    struct Case {
        Step step;
        const ChipProfile& chip;
        ChannelState state;
    };
    for (const Case& c :
         {Case{Step::ProgramBlocks, small, StProgramBlock}, Case{Step::ProgramBlocks, large, StStreamProgram},
          Case{Step::AutoWriteBlocks, small, StProgramBlock},
          Case{Step::AutoWriteBlocks, large, StStreamProgram},
          Case{Step::AutoWriteBlocks, eepromLarge, StProgramBlock},
          Case{Step::AutoProgramBlocks, large, StStreamProgram}, Case{Step::ReadBlocks, small, StReadBlock},
          Case{Step::ReadBlocks, large, StStreamRead}, Case{Step::ReadBlocks, pagedLarge, StReadBlock},
          Case{Step::Verify, large, StVerify}}) {
        EXPECT_EQ(RowFor(c.step, c.chip).State, c.state) << NameOf(RowOf(c.step));
    }
}

} // namespace
} // namespace tqv
