/*
 * Hands out random browser ids and keeps each one's failures in two containers that change
 * together: a map to look up by id and a queue in order of making, from whose front old entries
 * leave. `known`, `clean` and `waitFor` all go through `find`, which applies the lifetime. Times
 * come from the caller, and the queue stays oldest first only while they do not run backwards.
 */
#include "web/state/browser_table.h"

#include <algorithm>

#include "web/state/session_table.h"

namespace tolvane {

namespace {

// New browsers: a class's first visits from one address (a classroom behind NAT) pass,
// and a guesser that throws its cookie away gets a new one only at these rates.
constexpr RateRule NewPerHost{60, std::chrono::seconds(30), std::chrono::hours(1)};
constexpr RateRule NewPerNetwork{200, std::chrono::seconds(10), std::chrono::hours(1)};
constexpr RateRule NewInAll{500, std::chrono::seconds(4), std::chrono::hours(1)};
constexpr std::chrono::hours LongestWait{1};

}  // namespace

// At least one browser is kept: with a `most` of 0 the loop in `make` would read the front of an
// empty queue.
BrowserTable::BrowserTable(Clock::duration lifetime, std::size_t most)
    : lifetime_(lifetime), most_(std::max<std::size_t>(most, 1)), perHost_(NewPerHost), perNetwork_(NewPerNetwork),
      inAll_(NewInAll, 1)
{
}

std::optional<std::string> BrowserTable::make(const AddressKeys& where, Clock::time_point now)
{
    // All three limits are asked before any is counted, so a visit that one refuses uses up
    // nothing of the others.
    if (perHost_.waitFor(where.host, now).count() > 0 || perNetwork_.waitFor(where.network, now).count() > 0 ||
        inAll_.waitFor({}, now).count() > 0)
        return std::nullopt;
    perHost_.count(where.host, now);
    perNetwork_.count(where.network, now);
    inAll_.count({}, now);
    forgetOld(now);
    while (browsers_.size() >= most_) {
        browsers_.erase(made_.front().first);
        made_.pop_front();
    }
    std::string id = randomToken();
    browsers_[id] = Browser{now, now, 0};
    made_.emplace_back(id, now);
    return id;
}

const BrowserTable::Browser* BrowserTable::find(const std::string& id, Clock::time_point now) const
{
    const auto found = browsers_.find(id);
    // Age is tested here because `forgetOld` runs only from `make`, so an expired entry may still
    // be in the map.
    if (found == browsers_.end() || now - found->second.made > lifetime_) return nullptr;
    return &found->second;
}

bool BrowserTable::known(const std::string& id, Clock::time_point now) const
{
    return find(id, now) != nullptr;
}

bool BrowserTable::clean(const std::string& id, Clock::time_point now) const
{
    const Browser* browser = find(id, now);
    return browser != nullptr && browser->failures < CleanFailures;
}

std::chrono::seconds BrowserTable::waitFor(const std::string& id, Clock::time_point now) const
{
    const Browser* browser = find(id, now);
    if (browser == nullptr || browser->failures < CleanFailures) return std::chrono::seconds(0);
    // The third failure waits 1 s, the fourth 2 s, the fifth 4 s; the fifteenth comes to 4096 s
    // and is held to 3600. The bound of 30 keeps the shift in range.
    const int doublings = std::min(browser->failures - CleanFailures, 30);
    const std::chrono::seconds wait = std::min<std::chrono::seconds>(LongestWait, std::chrono::seconds(std::int64_t(1) << doublings));
    const Clock::duration remaining = browser->lastFailure + wait - now;
    if (remaining <= Clock::duration::zero()) return std::chrono::seconds(0);
    // Rounded up, since 0 means no wait.
    return std::chrono::ceil<std::chrono::seconds>(remaining);
}

void BrowserTable::failed(const std::string& id, Clock::time_point now)
{
    const auto found = browsers_.find(id);
    if (found == browsers_.end()) return;
    ++found->second.failures;
    found->second.lastFailure = now;
}

void BrowserTable::forgetOld(Clock::time_point now)
{
    while (!made_.empty() && now - made_.front().second > lifetime_) {
        browsers_.erase(made_.front().first);
        made_.pop_front();
    }
}

}  // namespace tolvane
