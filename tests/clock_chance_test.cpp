/*
 * Pins the clock's text and seconds functions to fixed local times, and the chance source to exact
 * states and draws. A reseed overwrites only bits 8 to 23, so a draw depends on earlier draws as
 * well as the seed. Each test therefore starts its own ChanceSource.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>

#include "console/chance_source.h"
#include "console/game_clock.h"

namespace tolvane {
namespace {

struct TimeCase {
    LocalTime time;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TimeCase's namespace to
// print failing cases as 13:05:09.49.
void PrintTo(const TimeCase& c, std::ostream* out)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", c.time.hour, c.time.minute, c.time.second,
                  c.time.hundredths);
    *out << text;
}

class TimeTextTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTextTest, RoundsToTheNearestSecond)
{
    EXPECT_EQ(timeText(GetParam().time), GetParam().text);
}

// 49 hundredths round down and 50 up; 13:59:59.50 carries through the seconds and minutes into the
// hour.
INSTANTIATE_TEST_SUITE_P(Cases, TimeTextTest,
    ::testing::Values(TimeCase{{2004, 3, 5, 13, 5, 9, 49}, "13:05:09"},
                      TimeCase{{2004, 3, 5, 13, 5, 9, 50}, "13:05:10"},
                      TimeCase{{2004, 3, 5, 13, 59, 59, 50}, "14:00:00"},
                      TimeCase{{2004, 3, 5, 0, 0, 0, 0}, "00:00:00"},
                      TimeCase{{2004, 3, 5, 9, 8, 7, 99}, "09:08:08"}));

TEST(DateTextTest, MonthDayYearWithLeadingZeros)
{
    EXPECT_EQ(dateText({2004, 3, 5}), "03-05-2004");
    EXPECT_EQ(dateText({1999, 12, 31}), "12-31-1999");
    EXPECT_EQ(dateText({2000, 1, 1}), "01-01-2000");
}

TEST(SecondsSinceMidnightTest, CountsHundredths)
{
    // 13 x 3600 + 5 x 60 + 9.49 = 47109.49, which a float can't hold exactly, unlike 1.5 below.
    EXPECT_FLOAT_EQ(secondsSinceMidnight({2004, 3, 5, 13, 5, 9, 49}), 47109.49f);
    EXPECT_EQ(secondsSinceMidnight({2004, 3, 5, 0, 0, 1, 50}), 1.5f);
}

TEST(ChanceSourceTest, FirstValueFromTheStartState)
{
    ChanceSource chance;
    EXPECT_EQ(chance.state(), 327680u);
    // The draw is the new state over 2^24; both convert to float exactly, so plain equality works.
    EXPECT_EQ(chance.next(), 11837123.0f / 16777216.0f);
    EXPECT_EQ(chance.state(), 11837123u);
}

TEST(ChanceSourceTest, ReseedReplacesBits8To23WithTheHighWordsOfTheDouble)
{
    ChanceSource chance;
    // 1.5 is 0x3FF8000000000000: w3 = 0x3FF8, w2 = 0; the low byte of 327680 is 0.
    chance.reseed(1.5);
    EXPECT_EQ(chance.state(), 0x3FF800u);
    chance.next();
    const auto low = chance.state() & 0xFFu;
    chance.reseed(1.5);
    EXPECT_EQ(chance.state(), 0x3FF800u | low);
}

TEST(ChanceSourceTest, TheSameSeedTwiceDrawsOnFromWhereTheLastDrawLeft)
{
    // 47109.49 is 0x40E700AF...: bits 8 to 23 become 0x40E7 ^ 0x00AF = 0x4048.
    ChanceSource chance;
    chance.reseed(47109.49);
    EXPECT_EQ(chance.state(), 0x404800u);
    EXPECT_EQ(chance.next(), 2279107.0f / 16777216.0f);
    // The low byte the draw left (0xC3) stays, so the next draw is another one.
    chance.reseed(47109.49);
    EXPECT_EQ(chance.state(), 0x4048C3u);
    EXPECT_EQ(chance.next(), 888954.0f / 16777216.0f);
}

TEST(ChanceSourceTest, OneSeedRepeatedPassesThrough256States)
{
    ChanceSource chance;
    std::set<std::uint32_t> seen;
    // The seed fixes bits 8 to 23, so only the low byte differs between rounds; 256 distinct
    // states mean it took every value.
    for (int i = 0; i < 256; ++i) {
        chance.reseed(100.25);
        chance.next();
        seen.insert(chance.state());
    }
    EXPECT_EQ(seen.size(), 256u);
}

}  // namespace
}  // namespace tolvane
