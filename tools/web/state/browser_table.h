#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "web/protocol/client_address.h"
#include "web/state/rate_limit.h"

namespace tolvane {

// The browsers the server has met, each by the random id of the cookie it was given on
// its first visit, kept a school day from then, with the wrong codes and passwords it
// has sent. A browser with fewer than CleanFailures of them is let past the limits of
// its address, its network and the class, so that neither a shared address nor a
// guesser elsewhere locks out a child who types right; how many new browsers an
// address, a network and the server may have is limited, so that those few free tries
// cannot be had in bulk.
class BrowserTable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int CleanFailures = 3;

    explicit BrowserTable(Clock::duration lifetime = std::chrono::hours(12), std::size_t most = 65536);

    // A new browser's id, while the limits on new browsers leave room for one from here.
    std::optional<std::string> make(const AddressKeys& where, Clock::time_point now);
    bool known(const std::string& id, Clock::time_point now) const;
    // Known, and fewer than CleanFailures wrong tries sent.
    bool clean(const std::string& id, Clock::time_point now) const;
    // The browser's own wait: none for its first CleanFailures wrong tries, then doubling.
    std::chrono::seconds waitFor(const std::string& id, Clock::time_point now) const;
    void failed(const std::string& id, Clock::time_point now);

    std::size_t browsers() const { return browsers_.size(); }

private:
    struct Browser {
        Clock::time_point made;
        Clock::time_point lastFailure;
        int failures = 0;
    };
    const Browser* find(const std::string& id, Clock::time_point now) const;
    void forgetOld(Clock::time_point now);

    Clock::duration lifetime_;
    std::size_t most_;
    std::unordered_map<std::string, Browser> browsers_;
    std::deque<std::pair<std::string, Clock::time_point>> made_;  // oldest first
    RateLimit perHost_;
    RateLimit perNetwork_;
    RateLimit inAll_;
};

}  // namespace tolvane
