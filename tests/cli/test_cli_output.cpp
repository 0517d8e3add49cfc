// How the command line reads the log's lines and writes its JSON.
#include "cli/output.h"
#include "core/texts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tqv::cli {
namespace {

TEST(CliOutput, ChannelLinesAreTheLogsOwnForm) {
    const auto line = SplitChannelLine("> 12:34:56 C2: Operation Failed!");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->channel, 2);
    EXPECT_EQ(line->text, "Operation Failed!");
    for (const char* other :
         {"> 12:34:56 Chip 1 : Operation Time Out", "> 12:34:56 C3: x", "C1: x", "", "> 12:34:56 C1:x"})
        EXPECT_FALSE(SplitChannelLine(other)) << other;
}

TEST(CliOutput, ResultTextsLeadBackToTheirCodes) {
    EXPECT_EQ(ResultCodeOf(Edition::English, "Check sum error!"), 0x34);
    EXPECT_EQ(ResultCodeOf(Edition::Chinese, "芯片校验和不正确！"), 0x34);
    // A code without a text of its own is written in decimal after a 0.
    EXPECT_EQ(ResultCodeOf(Edition::English, "Operation Failed,Error Code: 0200"), 200);
    EXPECT_FALSE(ResultCodeOf(Edition::English, "Operation Success!"));
}

TEST(CliOutput, FormatArgumentTakesTheTextBetween) {
    EXPECT_EQ(FormatArgument(msg::FindDevice.en, "Find Device: TolvanQV-Zeza V3.10!"), "TolvanQV-Zeza V3.10");
    EXPECT_EQ(FormatArgument(msg::FindDevice.cn, "找到设备 ：TolvanQV-Zeza V1!"), "TolvanQV-Zeza V1");
    EXPECT_FALSE(FormatArgument(msg::FindDevice.en, "No Device Found!"));
}

TEST(CliOutput, JsonStringsParseBackUnchanged) {
    for (const std::string& text :
         {std::string("plain"), std::string("quote \" and \\ back"), std::string("tab\tnew\nline\r"),
          std::string("bell\x07 esc\x1b"), std::string("操作成功！"), std::string()}) {
        const std::string doc = "{\"t\":" + JsonString(text) + "}";
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(doc), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << doc;
        EXPECT_EQ(o["t"].toString().toStdString(), text);
    }
}

// A programmer's identification may hold any bytes; what is not UTF-8 must not reach
// the JSON, where a strict reader would refuse the whole line.
TEST(CliOutput, JsonStringsReplaceWhatIsNotUtf8) {
    const std::string R = "\xEF\xBF\xBD"; // U+FFFD
    const struct Case {
        std::string text;
        std::string json;
    } cases[] = {
        {"V3\xFF", "\"V3" + R + "\""},
        {"\x80\xBF", "\"" + R + R + "\""},                 // continuation bytes alone
        {"\xC3", "\"" + R + "\""},                         // cut short at the end
        {"\xE6\x93x", "\"" + R + R + "x\""},               // cut short before a letter
        {"\xC0\x80", "\"" + R + R + "\""},                 // overlong zero
        {"\xE0\x80\xAF", "\"" + R + R + R + "\""},         // overlong slash
        {"\xED\xA0\x80", "\"" + R + R + R + "\""},         // a surrogate
        {"\xF4\x90\x80\x80", "\"" + R + R + R + R + "\""}, // past U+10FFFF
        {"\xF5", "\"" + R + "\""},
        // Well-formed sequences of every length pass as they are.
        {"\xC3\xA9\xE6\x93\x8D\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         "\"\xC3\xA9\xE6\x93\x8D\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""},
        {"\xEF\xBF\xBD\x7F", "\"\xEF\xBF\xBD\x7F\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

// What a programmer puts in its identification reaches a terminal only as text.
TEST(CliOutput, TerminalTextDefusesControlsAndKeepsText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"TolvanQV-Zeza V3.10", "TolvanQV-Zeza V3.10"},
        {"\x1b]0;owned\x07V3.10", "?]0;owned?V3.10"}, // window title
        {"V3\x1b[2J\x1b[H.10", "V3?[2J?[H.10"},       // clear screen, cursor home
        {"a\rb\nc\td\x7f", "a?b?c\td?"},              // CR, LF and DEL; the tab stays
        {"\xc2\x9b"
         "31m",
         "?31m"}, // C1 CSI as UTF-8
        {"\x9b"
         "31m\xff",
         "\xEF\xBF\xBD"
         "31m\xEF\xBF\xBD"}, // raw 8-bit CSI, not UTF-8
        {"芯片1 ：操作超时！\xc2\xa0", "芯片1 ：操作超时！\xc2\xa0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

} // namespace
} // namespace tqv::cli
