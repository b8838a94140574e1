#include "web/state/session_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

TEST(SessionTable, KnowsOnlyItsOwnLiveTokens)
{
    SessionTable table(10s, 3);
    const auto start = SessionTable::Clock::now();
    const std::string first = *table.open(1, start);
    EXPECT_TRUE(wellFormedToken(first));
    EXPECT_EQ(table.find(first, start + 5s), 1u);
    EXPECT_EQ(table.find(first + "x", start), std::nullopt);
    EXPECT_EQ(table.find(std::string(43, 'A'), start), std::nullopt);
    // Unused for its lifetime: forgotten, unless it has a game.
    const std::string held = *table.open(2, start);
    table.hold(held, true);
    EXPECT_EQ(table.find(first, start + 16s), std::nullopt);
    EXPECT_EQ(table.find(held, start + 16s), 2u);
    EXPECT_NE(randomToken(), randomToken());
}

TEST(SessionTable, AFullTableRefusesTheNewcomerAndKeepsEveryLiveSession)
{
    SessionTable table(10s, 2);
    const auto start = SessionTable::Clock::now();
    const std::string a = *table.open(0, start);
    const std::string b = *table.open(0, start + 1s);
    EXPECT_EQ(table.open(0, start + 2s), std::nullopt);
    EXPECT_EQ(table.find(a, start + 2s), 0u);
    EXPECT_EQ(table.find(b, start + 2s), 0u);
    // One that has lived out its idle time makes room.
    table.find(b, start + 9s);
    const std::optional<std::string> c = table.open(1, start + 13s);
    ASSERT_TRUE(c);
    EXPECT_EQ(table.find(a, start + 13s), std::nullopt);
    EXPECT_EQ(table.find(b, start + 13s), 0u);
}

TEST(SessionTable, EndsAtItsLongestLifetimeHoweverUsedButNotWhileItHasAGame)
{
    SessionTable table(10s, 10);
    table.setLongestLifetime(30s);
    const auto start = SessionTable::Clock::now();
    const std::string busy = *table.open(0, start);
    const std::string playing = *table.open(0, start);
    for (auto at = 5s; at <= 30s; at += 5s) {
        ASSERT_EQ(table.find(busy, start + at), 0u) << at.count();
        ASSERT_EQ(table.find(playing, start + at), 0u) << at.count();
    }
    table.hold(playing, true);
    EXPECT_EQ(table.find(busy, start + 31s), std::nullopt);
    EXPECT_EQ(table.find(playing, start + 31s), 0u);
    // Its game over, it ends too.
    table.hold(playing, false);
    EXPECT_EQ(table.find(playing, start + 32s), std::nullopt);
}

TEST(SessionTable, EndingAClassEndsItsSessionsThoseWithAGameAtTheGamesEnd)
{
    SessionTable table(1h, 10);
    const auto now = SessionTable::Clock::now();
    const std::string idle = *table.open(0, now);
    const std::string playing = *table.open(0, now);
    const std::string other = *table.open(1, now);
    table.hold(playing, true);
    table.endClass(0);
    EXPECT_EQ(table.find(idle, now), std::nullopt);
    EXPECT_EQ(table.find(other, now), 1u);
    // Its game goes on, and its page may come back to it...
    EXPECT_EQ(table.find(playing, now), 0u);
    // ... until the game lets it go: then no other game starts for it.
    table.hold(playing, false);
    EXPECT_EQ(table.find(playing, now), std::nullopt);
    table.end(other);
    EXPECT_EQ(table.find(other, now), std::nullopt);
    EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace tolvane
