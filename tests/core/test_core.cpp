#include "core/errors.h"
#include "core/format.h"
#include "core/info_log.h"
#include "core/int_conv.h"
#include "core/texts.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace tqv {
namespace {

TEST(StrToInt, AcceptsTheOperatorsNumberForms) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"162", 162},
        {"0xA2", 0xA2},
        {"0XA2", 0xA2},
        {"$A2", 0xA2},
        {"xA2", 0xA2},
        {"XA2", 0xA2},
        {"  0x1f", 0x1F},
        {"-5", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"0x0000FFF0", 0xFFF0},
        {"-0x10", -16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RejectsEverythingElseWithTheFrameworkMessage) {
    for (const char* text :
         {"", " ", "0x", "$", "12 ", "1a", "0xG1", "2147483648", "0x100000000", "--1", "x"}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

TEST(Fmt, PrintsUpperCaseHexWithPrecision) {
    EXPECT_EQ(Fmt("0x%0.2x", 0x1c), "0x1C");
    EXPECT_EQ(Fmt("0x%0.8x", 0xabcdu), "0x0000ABCD");
    EXPECT_EQ(Fmt("%x", 0xFFFFFFFFu), "FFFFFFFF");
    EXPECT_EQ(Fmt("  %x", 10), "  A");
    EXPECT_EQ(Fmt("%d%%|%s", -3, "ok"), "-3%|ok");
    EXPECT_EQ(Fmt("%s", std::string(600, 'z').c_str()).size(), 600u);
}

// Only the conversion letter of a directive changes case: the text around it, a "%%",
// the letters of a string argument and a format longer than any stack copy stay as given.
TEST(Fmt, RaisesOnlyTheHexConversions) {
    EXPECT_EQ(Fmt("x0x%xx%%x", 0xab), "x0xABx%x");
    EXPECT_EQ(Fmt("%s|%x", "0xab%x", 0xcd), "0xab%x|CD");
    EXPECT_EQ(Fmt("%#x %-4x| %04X", 0x1c, 0xe, 0xf), "0X1C E   | 000F");
    EXPECT_EQ(Fmt("%5%x"), "%x");
    const std::string pad(300, 'x');
    EXPECT_EQ(Fmt((pad + "%x" + pad + "%0.4x").c_str(), 0xbeef, 0xa), pad + "BEEF" + pad + "000A");
    EXPECT_EQ(Fmt((pad + "%s").c_str(), "y"), pad + "y");
}

TEST(InfoLog, WritersPrefixTimeAndChannel) {
    test::Rig rig;
    InfoLog& log = rig.st().log;
    log.WriteInfoC1("Operation Success!");
    log.WriteInfo("3.3V Interface is selected!");
    log.WriteInfoC2("");
    log.Direct("..............................................");
    rig.clock.Set(2024, 1, 2, 9, 5, 7);
    log.WriteInfo("x");
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{
                               "> 14:03:27 C1: Operation Success!",
                               "> 14:03:27 3.3V Interface is selected!",
                               "> 14:03:27 C2: ",
                               "..............................................",
                               "> 09:05:07 x",
                           }));
    // The ends of the clock's range, and values no clock gives, are printed as "%02d" would.
    const std::pair<std::array<int, 3>, const char*> cases[] = {
        {{0, 0, 0}, "> 00:00:00 x"},    {{23, 59, 60}, "> 23:59:60 x"}, {{99, 10, 1}, "> 99:10:01 x"},
        {{100, 5, 5}, "> 100:05:05 x"}, {{-1, 0, 7}, "> -1:00:07 x"},
    };
    for (const auto& [hms, line] : cases) {
        rig.clock.now.tm_hour = hms[0];
        rig.clock.now.tm_min = hms[1];
        rig.clock.now.tm_sec = hms[2];
        log.WriteInfo("x");
        EXPECT_EQ(rig.lines().back(), line);
    }
}

// A bounded memo keeps the newest lines in order behind one line that counts the rest,
// whatever the bound and however far past it the appends go.
TEST(Memo, BoundKeepsTheNewestLinesBehindACountOfTheDropped) {
    for (size_t bound : {2u, 3u, 9u, 64u}) {
        for (size_t appended : {bound - 1, bound, bound + 1, 10 * bound + 3}) {
            SCOPED_TRACE(testing::Message() << "bound " << bound << ", appended " << appended);
            ControlSet set;
            Memo memo{&set, "m"};
            memo.maxLines = bound;
            memo.droppedText = "[%s gone]";
            for (size_t i = 0; i < appended; ++i)
                memo.Append("line " + std::to_string(i));
            ASSERT_LE(memo.lines.size(), bound);
            const size_t kept = memo.dropped ? memo.lines.size() - 1 : memo.lines.size();
            EXPECT_EQ(memo.dropped + kept, appended);
            if (appended <= bound) {
                EXPECT_EQ(memo.dropped, 0u);
            }
            if (memo.dropped) {
                EXPECT_EQ(memo.lines.front(), "[" + std::to_string(memo.dropped) + " gone]");
            }
            for (size_t i = 0; i < kept; ++i)
                EXPECT_EQ(memo.lines[memo.lines.size() - kept + i],
                          "line " + std::to_string(memo.dropped + i));
        }
    }
    // Clear starts the count again; a memo without a bound keeps everything.
    ControlSet set;
    Memo bounded{&set, "b"}, open{&set, "o"};
    bounded.maxLines = 4;
    for (int i = 0; i < 50; ++i) {
        bounded.Append("x");
        open.Append("x");
    }
    bounded.Clear();
    bounded.Append("y");
    EXPECT_EQ(bounded.dropped, 0u);
    EXPECT_EQ(bounded.lines, std::vector<std::string>{"y"});
    EXPECT_EQ(open.lines.size(), 50u);
}

TEST(InfoLog, PaneIsBoundedWithTheEditionsMarker) {
    for (Edition e : {Edition::English, Edition::Chinese}) {
        test::Rig rig(e);
        const Memo& pane = rig.st().panel.InfoMemo;
        EXPECT_EQ(pane.maxLines, InfoPaneMaxLines);
        for (size_t i = 0; i <= InfoPaneMaxLines; ++i)
            rig.st().log.Direct("l");
        ASSERT_GT(pane.dropped, 0u);
        ASSERT_FALSE(pane.lines.empty());
        EXPECT_EQ(pane.lines.front(), Fmt(msg::InfoLinesDropped(e), std::to_string(pane.dropped).c_str()));
    }
}

TEST(Controls, CodeChangesRunClickHandlersOnlyWhenTheValueChanges) {
    test::Rig rig;
    Panel& p = rig.st().panel;
    int clicks = 0;
    p.RadioGpVolt.onClick = [&] { ++clicks; };
    p.RadioGpVolt.SetIndex(0); // already 3.3V
    p.RadioGpVolt.SetIndex(2);
    p.RadioGpVolt.SetIndex(2);
    EXPECT_EQ(clicks, 1);
    int changes = 0;
    p.ComBoxWP8.onChange = [&] { ++changes; };
    p.ComBoxWP8.Select(3);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(p.ComBoxWP8.text, "011: Protected Level 3");
    EXPECT_EQ(p.Find("ComBoxWP8"), &p.ComBoxWP8);
    EXPECT_EQ(p.Find("NoSuchControl"), nullptr);
}

TEST(Station, GuardedShowsCommandErrorsAndGoesOn) {
    test::Rig rig;
    rig.st().Guarded([] { StrToInt("zz"); });
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(rig.ui.boxes[0].text, "'zz' is not a valid integer value");
}

} // namespace
} // namespace tqv
