#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane {

// At most so many wrong tries from one address in any minute. Memory stays bounded: an
// address whose tries are all more than a minute old is forgotten, at most the last
// N tries are kept for each, and at most MaxAddresses addresses at once (past that
// the one that tried least recently goes).
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MaxAddresses = 4096;
    static constexpr std::chrono::seconds Window{60};

    explicit RateLimit(int triesPerMinute = 10);

    // How long until the address may try again: zero when it may now. Whole seconds,
    // rounded up, so a wait said is never too short.
    std::chrono::seconds waitFor(const std::string& address, Clock::time_point now) const;
    // A wrong try from the address.
    void failed(const std::string& address, Clock::time_point now);

    // The addresses remembered.
    std::size_t addresses() const { return tries_.size(); }

private:
    void forgetOld(Clock::time_point now);

    std::size_t limit_;
    // Each address's latest tries, oldest first.
    std::unordered_map<std::string, std::vector<Clock::time_point>> tries_;
    Clock::time_point lastSweep_{};
};

}  // namespace tolvane
