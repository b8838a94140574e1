#include "web/state/session_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tolvane {
namespace {

TEST(SessionTable, KnowsOnlyItsOwnLiveTokens)
{
    using namespace std::chrono_literals;
    SessionTable table(10s, 3);
    const auto start = SessionTable::Clock::now();
    const std::string first = table.open(1, start);
    EXPECT_TRUE(wellFormedToken(first));
    EXPECT_EQ(table.find(first, start + 5s), 1u);
    EXPECT_EQ(table.find(first + "x", start), std::nullopt);
    EXPECT_EQ(table.find(std::string(43, 'A'), start), std::nullopt);
    // Unused for its lifetime: forgotten, unless it has a game.
    const std::string held = table.open(2, start);
    table.hold(held, true);
    EXPECT_EQ(table.find(first, start + 16s), std::nullopt);
    EXPECT_EQ(table.find(held, start + 16s), 2u);
    // Past the most, the longest unused goes first; a held one stays.
    const std::string a = table.open(0, start + 17s);
    const std::string b = table.open(0, start + 18s);
    const std::string c = table.open(0, start + 19s);
    EXPECT_EQ(table.find(a, start + 19s), std::nullopt);
    EXPECT_EQ(table.find(b, start + 19s), 0u);
    EXPECT_EQ(table.find(c, start + 19s), 0u);
    EXPECT_EQ(table.find(held, start + 19s), 2u);
    EXPECT_NE(randomToken(), randomToken());
}

}  // namespace
}  // namespace tolvane
