#pragma once
// What the command line prints: the information lines as the pane shows them, a
// progress bar per channel while an operation runs (on a terminal only), and the JSON
// summary of each channel at the end.

#include "core/edition.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tqv::cli {

// A line the log wrote for one channel: "> HH:mm:ss Cn: text".
struct ChannelLine {
    int channel = 0;
    std::string text;
};
std::optional<ChannelLine> SplitChannelLine(const std::string& line);

// The result code whose text (ResultText) this is, if any.
std::optional<uint8_t> ResultCodeOf(Edition edition, const std::string& text);

// The %s of a one-%s format found in text: the identification in "Find Device: %s!".
std::optional<std::string> FormatArgument(const char* format, const std::string& text);

std::string JsonString(const std::string& text);

// The text as a terminal may be given it: control characters (C0 but the tab, DEL, C1)
// become "?" and bytes that are not UTF-8 become U+FFFD, so that text a programmer sent
// cannot move the cursor, retitle the window or answer back through the terminal.
std::string TerminalText(const std::string& text);

// One line of bars, redrawn in place on standard error.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    struct Bar {
        int channel;
        int progress;
        int maximum;
        bool failed;
    };
    void Draw(const std::vector<Bar>& bars);
    // Wipes the bar so a line can be printed; the next Draw puts it back.
    void Clear();
    bool Enabled() const { return enabled_; }

private:
    bool enabled_;
    bool shown_ = false;
    std::string last_;
};

} // namespace tqv::cli
