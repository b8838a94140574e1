#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "web/protocol/client_address.h"
#include "web/state/browser_table.h"
#include "web/state/rate_limit.h"

namespace tolvane {

// Who sends a guess (a class code, a teacher's password): the browser, when it has a
// cookie the server knows, and where it comes from.
struct Guesser {
    std::optional<std::string> browser;
    AddressKeys where;
};

// The limits on wrong guesses: each browser's own, and those of its address, its network
// and the scope (the server for class codes, a class for its teacher's password) in all,
// each with doubling waits. A clean browser is held only by its own, so the class goes
// on playing while a guesser is held; a guesser that changes addresses meets the
// scope's limit, one that drops its cookie the limits on new browsers.
class GuessLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit GuessLimit(BrowserTable& browsers);

    // How long until the guesser's next guess is looked at: zero when it is now.
    std::chrono::seconds waitFor(const Guesser& guesser, const std::string& scope, Clock::time_point now) const;
    void failed(const Guesser& guesser, const std::string& scope, Clock::time_point now);

private:
    BrowserTable& browsers_;
    RateLimit perHost_;
    RateLimit perNetwork_;
    RateLimit inAll_;
};

}  // namespace tolvane
