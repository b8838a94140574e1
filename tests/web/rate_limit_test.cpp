#include "web/state/rate_limit.h"

#include <gtest/gtest.h>

#include "web/state/browser_table.h"
#include "web/state/guess_limit.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;
using Clock = RateLimit::Clock;

struct WaitCase {
    const char* what;
    std::vector<Clock::duration> events;  // when each event came, from the start
    Clock::duration asked;               // when the wait is asked for
    std::chrono::seconds wait;
};
void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.what; }

class RateLimitWaitTest : public ::testing::TestWithParam<WaitCase> {};

// Three free events, one forgiven each minute, waits up to 10 s.
TEST_P(RateLimitWaitTest, WaitsAsTheRuleSays)
{
    RateLimit limit(RateRule{3, 60s, 10s});
    const Clock::time_point start{};
    for (Clock::duration at : GetParam().events) limit.count("a", start + at);
    EXPECT_EQ(limit.waitFor("a", start + GetParam().asked), GetParam().wait);
    EXPECT_EQ(limit.waitFor("b", start + GetParam().asked), 0s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateLimitWaitTest,
    ::testing::Values(WaitCase{"none", {}, 0s, 0s}, WaitCase{"under the free ones", {0s, 0s}, 0s, 0s},
                      WaitCase{"the free ones used", {0s, 0s, 0s}, 0s, 1s},
                      WaitCase{"one more doubles", {0s, 0s, 0s, 0s}, 0s, 2s},
                      WaitCase{"two more double again", {0s, 0s, 0s, 0s, 0s}, 0s, 4s},
                      WaitCase{"the wait runs from the last", {0s, 0s, 0s, 0s, 0s}, 3s, 1s},
                      WaitCase{"rounded up, never too short", {0s, 0s, 0s, 0s, 0s}, 3500ms, 1s},
                      WaitCase{"over", {0s, 0s, 0s, 0s, 0s}, 4s, 0s},
                      WaitCase{"never past the longest", std::vector<Clock::duration>(40, 0s), 0s, 10s},
                      WaitCase{"one forgiven a minute", {0s, 0s, 0s, 0s}, 60s, 0s},
                      WaitCase{"forgiving goes on from the count", {0s, 0s, 0s, 0s, 60s}, 60s, 2s},
                      WaitCase{"all forgiven", {0s, 0s, 0s, 0s, 0s}, 300s, 0s}));

TEST(RateLimitTest, KeysWhoseEventsAreForgivenAreForgotten)
{
    RateLimit limit(RateRule{3, 60s, 10s});
    const Clock::time_point start{};
    for (int k = 0; k < 100; ++k) limit.count("10.0.0." + std::to_string(k), start);
    EXPECT_EQ(limit.keys(), 100u);
    limit.count("other", start + 61s);
    EXPECT_EQ(limit.keys(), 1u);
}

TEST(RateLimitTest, ManyKeysAtOnceStayBoundedAndTheOneWithFewestEventsGoes)
{
    RateLimit limit(RateRule{2, 60s, 1h}, 100);
    const Clock::time_point start{};
    for (int k = 0; k < 5; ++k) limit.count("busy", start);
    for (int k = 0; k < 150; ++k) limit.count("once" + std::to_string(k), start);
    EXPECT_LE(limit.keys(), 100u);
    EXPECT_EQ(limit.events("busy", start), 5);
    EXPECT_GT(limit.waitFor("busy", start), 0s);
}

AddressKeys at(std::string host, std::string network = "10.0.0.0/24")
{
    return {std::move(host), std::move(network)};
}

TEST(BrowserTableTest, ABrowserIsCleanForItsFirstFewWrongTriesThenWaitsDoubling)
{
    BrowserTable browsers;
    const Clock::time_point start{};
    const std::string id = browsers.make(at("10.0.0.1"), start).value();
    EXPECT_TRUE(browsers.known(id, start));
    EXPECT_FALSE(browsers.known("made-up", start));
    EXPECT_FALSE(browsers.clean("made-up", start));
    for (int k = 0; k < BrowserTable::CleanFailures; ++k) {
        EXPECT_TRUE(browsers.clean(id, start)) << k;
        EXPECT_EQ(browsers.waitFor(id, start), 0s) << k;
        browsers.failed(id, start);
    }
    EXPECT_FALSE(browsers.clean(id, start));
    EXPECT_EQ(browsers.waitFor(id, start), 1s);
    browsers.failed(id, start);
    EXPECT_EQ(browsers.waitFor(id, start), 2s);
    // Forgotten after its lifetime: its cookie is no one's.
    EXPECT_FALSE(browsers.known(id, start + 13h));
}

TEST(BrowserTableTest, NewBrowsersAreLimitedByAddressNetworkAndInAll)
{
    BrowserTable browsers;
    const Clock::time_point start{};
    int fromOne = 0;
    while (browsers.make(at("10.0.0.1"), start)) ++fromOne;
    EXPECT_GT(fromOne, 40) << "a class behind one address gets its browsers";
    EXPECT_LT(fromOne, 100);
    // Another address of the network still gets some, until the network's are gone.
    int fromNetwork = fromOne;
    for (int k = 2; k < 250; ++k)
        while (browsers.make(at("10.0.0." + std::to_string(k)), start)) ++fromNetwork;
    EXPECT_LT(fromNetwork, 300);
    EXPECT_TRUE(browsers.make(at("10.9.0.1", "10.9.0.0/24"), start)) << "another network is not held";
    int inAll = fromNetwork + 1;
    for (int n = 0; n < 100; ++n)
        for (int k = 0; k < 10; ++k)
            if (browsers.make(at("10.1." + std::to_string(n) + "." + std::to_string(k), "10.1." + std::to_string(n) + ".0/24"), start)) ++inAll;
    EXPECT_LT(inAll, 800);
    EXPECT_TRUE(browsers.make(at("10.0.0.1"), start + 1h)) << "the limit is forgiven in time";
}

class GuessLimitTest : public ::testing::Test {
protected:
    Clock::time_point start{};
    BrowserTable browsers;
    GuessLimit limit{browsers};
};

TEST_F(GuessLimitTest, ACleanBrowserIsHeldByNoAddressNetworkOrClassLimit)
{
    // A guesser without a cookie locks its address, its network and then the class.
    const Guesser guesser{std::nullopt, at("10.0.0.66")};
    for (int k = 0; k < 200; ++k) limit.failed(Guesser{std::nullopt, at("10.0." + std::to_string(k) + ".66", "10.0." + std::to_string(k) + ".0/24")}, {}, start);
    for (int k = 0; k < 50; ++k) limit.failed(guesser, {}, start);
    EXPECT_GT(limit.waitFor(guesser, {}, start), 0s);
    EXPECT_GT(limit.waitFor(Guesser{std::nullopt, at("10.5.5.5", "10.5.5.0/24")}, {}, start), 0s) << "the class's limit";
    // A child behind the same address, whose browser has not failed, is let through.
    Guesser child{browsers.make(at("10.0.0.66"), start - 1h), at("10.0.0.66")};
    EXPECT_EQ(limit.waitFor(child, {}, start), 0s);
    // And after a typo or two still.
    limit.failed(child, {}, start);
    limit.failed(child, {}, start);
    EXPECT_EQ(limit.waitFor(child, {}, start), 0s);
    // Past its free tries it is held as the rest are.
    limit.failed(child, {}, start);
    EXPECT_GT(limit.waitFor(child, {}, start), 0s);
    // Each scope has its own limit in all; an address's holds in every scope.
    EXPECT_EQ(limit.waitFor(Guesser{std::nullopt, at("10.5.5.5", "10.5.5.0/24")}, "4b", start), 0s);
    EXPECT_GT(limit.waitFor(guesser, "4b", start), 0s);
}

TEST_F(GuessLimitTest, OneAddressIsHeldAfterItsFreeGuessesAndOthersAreNot)
{
    const Guesser guesser{std::nullopt, at("10.0.0.66")};
    int looked = 0;
    for (int k = 0; k < 100; ++k) {
        if (limit.waitFor(guesser, {}, start).count() > 0) continue;
        limit.failed(guesser, {}, start);
        ++looked;
    }
    EXPECT_EQ(looked, 10);
    EXPECT_EQ(limit.waitFor(Guesser{std::nullopt, at("10.0.0.67")}, {}, start), 0s);
}

// The best a guesser can do for an hour against the limits, changing its address among
// 65536 networks at every try, using each browser while it is clean and taking a new one
// whenever it may: what it gets through sets how long a class code takes.
TEST_F(GuessLimitTest, ARotatingGuesserNeedsCenturiesForAClassCode)
{
    long looked = 0;
    long n = 0;
    std::optional<std::string> browser;
    for (Clock::duration t = 0s; t < 1h; t += 50ms) {
        for (int burst = 0; burst < 20; ++burst, ++n) {
            const std::string net = std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
            const AddressKeys where{"10." + net + ".1", "10." + net + ".0/24"};
            if (!browser || !browsers.clean(*browser, start + t)) {
                if (auto made = browsers.make(where, start + t)) browser = made;
            }
            Guesser guesser{browser, where};
            if (limit.waitFor(guesser, {}, start + t).count() > 0) continue;
            limit.failed(guesser, {}, start + t);
            ++looked;
        }
    }
    const double codes = 22.0 * 22 * 22 * 22 * 22 * 22 * 22 * 22;
    const double yearsForHalf = codes / 2 / double(looked) / (24 * 365);
    EXPECT_GT(yearsForHalf, 100) << looked << " guesses in the hour";
}

}  // namespace
}  // namespace tolvane
