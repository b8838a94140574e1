#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace tolvane {

// How a RateLimit counts: so many events cost no wait; past them each one more doubles
// the wait from the last (1 s, 2 s, 4 s, ... up to `longest`); and one event is forgiven
// each `forgiveEvery`, so the rate kept up for long is one each `forgiveEvery`.
struct RateRule {
    int free = 10;
    std::chrono::seconds forgiveEvery{60};
    std::chrono::seconds longest{std::chrono::hours(24)};
};

// Events (wrong tries, new sessions, new browsers) counted per key. Memory stays bounded:
// a key whose events are all forgiven is forgotten, and past `mostKeys` keys the one
// with the fewest events left goes.
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimit(RateRule rule, std::size_t mostKeys = 4096);

    // How long until the key's next event is let through: zero when it is now. Whole
    // seconds, rounded up, so a wait said is never too short.
    std::chrono::seconds waitFor(const std::string& key, Clock::time_point now) const;
    // One more event of the key.
    void count(const std::string& key, Clock::time_point now);
    // The events of the key not yet forgiven.
    int events(const std::string& key, Clock::time_point now) const;

    // The keys remembered.
    std::size_t keys() const { return counts_.size(); }

private:
    struct Count {
        int events = 0;
        Clock::time_point since;  // the forgiving counts from here
        Clock::time_point last;   // the latest event
    };
    int left(const Count& count, Clock::time_point now) const;
    void forgetOld(Clock::time_point now);

    RateRule rule_;
    std::size_t mostKeys_;
    std::unordered_map<std::string, Count> counts_;
    Clock::time_point lastSweep_{};
};

}  // namespace tolvane
