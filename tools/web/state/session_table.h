#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvane {

// The browser sessions that have given a right code (or a teacher's password), each by
// the random token of its cookie, with the class it belongs to. A session not used for
// its lifetime is forgotten; past `most` sessions the longest unused goes first.
class SessionTable {
public:
    using Clock = std::chrono::steady_clock;

    SessionTable(std::chrono::seconds lifetime, std::size_t most);

    // A new session of the class; the token for its cookie.
    std::string open(std::size_t classIndex, Clock::time_point now);
    // The class of the session with this token, if it is one; counts as a use.
    std::optional<std::size_t> find(std::string_view token, Clock::time_point now);
    // Forgets the session at once (signing out).
    void end(std::string_view token);
    // Keeps a session from being forgotten while it has a game.
    void hold(const std::string& token, bool held);

private:
    struct Session {
        std::size_t classIndex;
        Clock::time_point lastUsed;
        bool held = false;
    };
    void forgetOld(Clock::time_point now);

    std::chrono::seconds lifetime_;
    std::size_t most_;
    std::unordered_map<std::string, Session> sessions_;
};

// 32 random bytes in base64url, without padding: 43 characters.
std::string randomToken();
bool wellFormedToken(std::string_view token);

}  // namespace tolvane
