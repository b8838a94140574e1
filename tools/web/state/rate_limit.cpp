/*
 * Keeps a fading count of events for each key and turns it into a wait. A caller asks waitFor
 * before letting an event through and reports it with count. Asking changes nothing: forgiveness
 * is worked out from the clock each time, and only count writes it back.
 */
#include "web/state/rate_limit.h"

#include <algorithm>

namespace tolvane {

RateLimit::RateLimit(RateRule rule, std::size_t mostKeys) : rule_(rule), mostKeys_(std::max<std::size_t>(mostKeys, 1))
{
    // left divides by this, so it must not be zero.
    rule_.forgiveEvery = std::max(rule_.forgiveEvery, std::chrono::seconds(1));
}

int RateLimit::left(const Count& count, Clock::time_point now) const
{
    // Only whole intervals forgive: at 60 s each, 150 s after since, 5 events become 3.
    const auto forgiven = (now - count.since) / rule_.forgiveEvery;
    return forgiven >= count.events ? 0 : count.events - int(forgiven);
}

int RateLimit::events(const std::string& key, Clock::time_point now) const
{
    const auto found = counts_.find(key);
    return found == counts_.end() ? 0 : left(found->second, now);
}

std::chrono::seconds RateLimit::waitFor(const std::string& key, Clock::time_point now) const
{
    const auto found = counts_.find(key);
    if (found == counts_.end()) return std::chrono::seconds(0);
    const int events = left(found->second, now);
    if (events == 0 || events < rule_.free) return std::chrono::seconds(0);
    // With 10 free, 10 events left give 1 s and 13 give 8 s; from 30 doublings on the shift is
    // skipped.
    const int doublings = events - rule_.free;
    const std::chrono::seconds wait =
        doublings >= 30 ? rule_.longest : std::min(rule_.longest, std::chrono::seconds(std::int64_t(1) << doublings));
    const Clock::duration remaining = found->second.last + wait - now;
    if (remaining <= Clock::duration::zero()) return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(remaining);
}

void RateLimit::count(const std::string& key, Clock::time_point now)
{
    // Sweeping at most once a second keeps a burst from many keys cheap.
    if (now - lastSweep_ >= std::chrono::seconds(1)) {
        forgetOld(now);
        lastSweep_ = now;
    }
    auto found = counts_.find(key);
    if (found == counts_.end()) {
        if (counts_.size() >= mostKeys_) {
            // Among keys with equally few events left, the one idle longest goes.
            const auto fewest = std::min_element(counts_.begin(), counts_.end(), [&](const auto& a, const auto& b) {
                const int left_a = left(a.second, now);
                const int left_b = left(b.second, now);
                return left_a != left_b ? left_a < left_b : a.second.last < b.second.last;
            });
            counts_.erase(fewest);
        }
        found = counts_.emplace(key, Count{0, now, now}).first;
    }
    Count& count = found->second;
    // What has been forgiven leaves the count, and the forgiving goes on from there.
    const int events = left(count, now);
    if (events == 0) {
        count.since = now;
    } else {
        // Moving since by whole intervals rather than to now keeps the part already elapsed: 150 s
        // at 60 s each forgives 2 and carries 30 s over.
        count.since += (count.events - events) * rule_.forgiveEvery;
    }
    count.events = events + 1;
    count.last = now;
}

void RateLimit::forgetOld(Clock::time_point now)
{
    std::erase_if(counts_, [&](const auto& entry) { return left(entry.second, now) == 0; });
}

}  // namespace tolvane
