#include "web/state/rate_limit.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace std::chrono_literals;
using Clock = RateLimit::Clock;

TEST(RateLimitTest, TenWrongTriesInAMinuteThenAWaitUntilTheFirstIsAMinuteOld)
{
    RateLimit limit;
    Clock::time_point start{};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(limit.waitFor("10.0.0.1", start + k * 1s), 0s) << k;
        limit.failed("10.0.0.1", start + k * 1s);
    }
    EXPECT_EQ(limit.waitFor("10.0.0.1", start + 9s), 51s);
    EXPECT_EQ(limit.waitFor("10.0.0.1", start + 59500ms), 1s);  // rounded up, never too short
    EXPECT_EQ(limit.waitFor("10.0.0.2", start + 9s), 0s);
    // The window slides: one try comes free as each old one turns a minute old.
    EXPECT_EQ(limit.waitFor("10.0.0.1", start + 60s), 0s);
    limit.failed("10.0.0.1", start + 60s);
    EXPECT_EQ(limit.waitFor("10.0.0.1", start + 60s), 1s);
    EXPECT_EQ(limit.waitFor("10.0.0.1", start + 61s), 0s);
}

TEST(RateLimitTest, TheLimitIsTheOneGiven)
{
    RateLimit limit(3);
    Clock::time_point start{};
    for (int k = 0; k < 3; ++k)
        limit.failed("a", start);
    EXPECT_EQ(limit.waitFor("a", start), 60s);
    // A try past the limit (a caller that checks late) is counted too: the next try
    // waits until only it is left in the minute.
    limit.failed("a", start + 30s);
    EXPECT_EQ(limit.waitFor("a", start + 30s), 30s);
    EXPECT_EQ(limit.waitFor("a", start + 60s), 0s);
}

TEST(RateLimitTest, AddressesWhoseTriesAreOldAreForgotten)
{
    RateLimit limit;
    Clock::time_point start{};
    for (int k = 0; k < 100; ++k)
        limit.failed("10.0.0." + std::to_string(k), start);
    EXPECT_EQ(limit.addresses(), 100u);
    limit.failed("other", start + 61s);
    EXPECT_EQ(limit.addresses(), 1u);
}

TEST(RateLimitTest, ManyAddressesAtOnceStayBounded)
{
    RateLimit limit(2);
    Clock::time_point start{};
    limit.failed("first", start);
    limit.failed("first", start);
    for (std::size_t k = 0; k < RateLimit::MaxAddresses + 50; ++k)
        limit.failed("addr" + std::to_string(k), start + 1s);
    EXPECT_LE(limit.addresses(), RateLimit::MaxAddresses);
    // The address that tried least recently went first.
    EXPECT_EQ(limit.waitFor("first", start + 1s), 0s);
    EXPECT_EQ(limit.waitFor("addr" + std::to_string(RateLimit::MaxAddresses + 49), start + 1s), 0s);
    limit.failed("addr" + std::to_string(RateLimit::MaxAddresses + 49), start + 1s);
    EXPECT_EQ(limit.waitFor("addr" + std::to_string(RateLimit::MaxAddresses + 49), start + 1s), 60s);
}

}  // namespace
}  // namespace tolvane
