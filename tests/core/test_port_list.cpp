// The ports named in TOLVANQV_PORTS.
#include "core/port_list.h"

#include <gtest/gtest.h>

namespace tqv {
namespace {

TEST(PortList, KeepsTheOrderAndLeavesOutEmptyEntries) {
    using List = std::vector<std::string>;
    const struct Case {
        const char* listed;
        List ports;
    } cases[] = {
        {"", {}},
        {":", {}},
        {":::", {}},
        {"/dev/pts/3", {"/dev/pts/3"}},
        {"/dev/pts/9:/dev/pts/3", {"/dev/pts/9", "/dev/pts/3"}},
        {":/dev/a::/dev/b:", {"/dev/a", "/dev/b"}},
        {"/dev/a:/dev/a", {"/dev/a", "/dev/a"}},
        {"name with spaces:x", {"name with spaces", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePortList(c.listed), c.ports) << c.listed;
}

} // namespace
} // namespace tqv
