#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvane {

// The browser sessions that have given a right code (or a teacher's password), each by
// the random token of its cookie, with the class it belongs to. A session ends when it
// is not used for its idle lifetime, or at the latest its longest lifetime after it was
// opened; one that has a game (held) keeps it to the game's end and ends with it. A full
// table refuses a newcomer rather than end a live session.
class SessionTable {
public:
    using Clock = std::chrono::steady_clock;

    // A school day: the longest lifetime unless told otherwise.
    static constexpr std::chrono::hours SchoolDay{12};

    SessionTable(std::chrono::seconds idleLifetime, std::size_t most);

    // A new session of the class; the token for its cookie, none while the table is full.
    std::optional<std::string> open(std::size_t classIndex, Clock::time_point now);
    // The class of the session with this token, if it is one; counts as a use.
    std::optional<std::size_t> find(std::string_view token, Clock::time_point now);
    // Forgets the session at once (signing out).
    void end(std::string_view token);
    // Ends every session of the class (a new code or password); one that has a game
    // keeps it, and ends when it lets the game go.
    void endClass(std::size_t classIndex);
    // Keeps a session while it has a game; letting go ends a session that was ended
    // meanwhile.
    void hold(const std::string& token, bool held);
    // How long after its opening a session ends, however it is used.
    void setLongestLifetime(std::chrono::seconds longest) { longest_ = longest; }

    std::size_t size() const { return sessions_.size(); }

private:
    struct Session {
        std::size_t classIndex;
        Clock::time_point opened;
        Clock::time_point lastUsed;
        bool held = false;
        bool ending = false;  // ended while held: lasts only as long as its game
    };
    bool over(const Session& session, Clock::time_point now) const;
    void forgetOld(Clock::time_point now);

    std::chrono::seconds idle_;
    std::chrono::seconds longest_ = SchoolDay;
    std::size_t most_;
    std::unordered_map<std::string, Session> sessions_;
};

// 32 random bytes in base64url, without padding: 43 characters.
std::string randomToken();
bool wellFormedToken(std::string_view token);

}  // namespace tolvane
