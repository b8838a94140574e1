#include "web/state/rate_limit.h"

#include <algorithm>

namespace tolvane {

RateLimit::RateLimit(int triesPerMinute) : limit_(std::size_t(std::max(triesPerMinute, 1))) {}

std::chrono::seconds RateLimit::waitFor(const std::string& address, Clock::time_point now) const
{
    auto found = tries_.find(address);
    if (found == tries_.end())
        return std::chrono::seconds(0);
    const std::vector<Clock::time_point>& tries = found->second;
    // The last `limit_` tries are kept, so a full list means the limit is reached
    // until the oldest of them is a minute old.
    if (tries.size() < limit_)
        return std::chrono::seconds(0);
    Clock::duration left = tries.front() + Window - now;
    if (left <= Clock::duration::zero())
        return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(left);
}

void RateLimit::failed(const std::string& address, Clock::time_point now)
{
    // Sweeping at most once a second keeps a burst of tries from many addresses cheap.
    if (now - lastSweep_ >= std::chrono::seconds(1)) {
        forgetOld(now);
        lastSweep_ = now;
    }
    auto found = tries_.find(address);
    if (found == tries_.end()) {
        if (tries_.size() >= MaxAddresses) {
            auto stalest = std::min_element(tries_.begin(), tries_.end(), [](const auto& a, const auto& b) {
                return a.second.back() < b.second.back();
            });
            tries_.erase(stalest);
        }
        found = tries_.emplace(address, std::vector<Clock::time_point>{}).first;
        found->second.reserve(limit_);
    }
    std::vector<Clock::time_point>& tries = found->second;
    if (tries.size() == limit_)
        tries.erase(tries.begin());
    tries.push_back(now);
}

void RateLimit::forgetOld(Clock::time_point now)
{
    for (auto it = tries_.begin(); it != tries_.end();) {
        std::vector<Clock::time_point>& tries = it->second;
        tries.erase(tries.begin(), std::find_if(tries.begin(), tries.end(),
                                                [&](Clock::time_point t) { return t + Window > now; }));
        it = tries.empty() ? tries_.erase(it) : std::next(it);
    }
}

}  // namespace tolvane
