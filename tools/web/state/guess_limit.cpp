#include "web/state/guess_limit.h"

#include <algorithm>

namespace tolvane {

namespace {

// Kept up for long, these let through about 10 guesses an hour from one address, 30 from
// one network and 360 in all, besides the few free ones of each new browser: a class
// code (22^8 codes) takes centuries to guess, while a class's typos behind one shared
// address (its children's first few are their browsers' own) pass.
constexpr RateRule PerHost{10, std::chrono::minutes(6), std::chrono::hours(24)};
constexpr RateRule PerNetwork{30, std::chrono::minutes(2), std::chrono::hours(24)};
constexpr RateRule InAll{100, std::chrono::seconds(10), std::chrono::hours(1)};

}  // namespace

GuessLimit::GuessLimit(BrowserTable& browsers)
    : browsers_(browsers), perHost_(PerHost), perNetwork_(PerNetwork), inAll_(InAll, 256)
{
}

std::chrono::seconds GuessLimit::waitFor(const Guesser& guesser, const std::string& scope, Clock::time_point now) const
{
    if (guesser.browser && browsers_.clean(*guesser.browser, now)) return std::chrono::seconds(0);
    std::chrono::seconds wait = guesser.browser ? browsers_.waitFor(*guesser.browser, now) : std::chrono::seconds(0);
    wait = std::max(wait, perHost_.waitFor(guesser.where.host, now));
    wait = std::max(wait, perNetwork_.waitFor(guesser.where.network, now));
    return std::max(wait, inAll_.waitFor(scope, now));
}

void GuessLimit::failed(const Guesser& guesser, const std::string& scope, Clock::time_point now)
{
    if (guesser.browser) browsers_.failed(*guesser.browser, now);
    perHost_.count(guesser.where.host, now);
    perNetwork_.count(guesser.where.network, now);
    inAll_.count(scope, now);
}

}  // namespace tolvane
