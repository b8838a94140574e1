/*
 * Hands out random tokens and maps each to a session of one class. open sweeps out lapsed sessions
 * and adds one, find checks and renews it, and hold pins it while a game runs. Ending a class
 * erases its free sessions at once but only marks the held ones, which hold erases on release.
 */
#include "web/state/session_table.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace tolvane {

namespace {

constexpr std::string_view Base64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t TokenBytes = 32;
// (32 * 4 + 2) / 3 = 43: 256 bits at 6 a character, rounded up.
constexpr std::size_t TokenLength = (TokenBytes * 4 + 2) / 3;

}  // namespace

std::string randomToken()
{
    unsigned char bytes[TokenBytes + 2] = {};  // zeros past the end fill the last group
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked or be interrupted, so it is called until all 32
    // are there.
    while (got < TokenBytes) {
        const ssize_t n = ::getrandom(bytes + got, TokenBytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("the system gives no random bytes");
        got += std::size_t(n);
    }
    std::string token;
    for (std::size_t i = 0; i < TokenBytes; i += 3) {
        const unsigned value = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | unsigned(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) token.push_back(Base64Url[(value >> shift) & 63]);
    }
    // Eleven groups of three bytes make 44 characters; the last comes from padding alone and is
    // cut.
    token.resize(TokenLength);
    return token;
}

// Tests the shape only, not whether such a session exists.
bool wellFormedToken(std::string_view token)
{
    return token.size() == TokenLength &&
           std::all_of(token.begin(), token.end(), [](char c) { return Base64Url.find(c) != std::string_view::npos; });
}

SessionTable::SessionTable(std::chrono::seconds idleLifetime, std::size_t most) : idle_(idleLifetime), most_(most) {}

bool SessionTable::over(const Session& session, Clock::time_point now) const
{
    // A game keeps its session however long it runs; an ended one lasts only that long.
    if (session.held) return false;
    return session.ending || now - session.lastUsed > idle_ || now - session.opened > longest_;
}

std::optional<std::string> SessionTable::open(std::size_t classIndex, Clock::time_point now)
{
    // Swept before the count, so lapsed sessions do not keep a newcomer out.
    forgetOld(now);
    // Every session left is live: a newcomer never takes one's place.
    if (sessions_.size() >= most_) return std::nullopt;
    std::string token = randomToken();
    sessions_[token] = Session{classIndex, now, now};
    return token;
}

std::optional<std::size_t> SessionTable::find(std::string_view token, Clock::time_point now)
{
    if (!wellFormedToken(token)) return std::nullopt;
    const auto it = sessions_.find(std::string(token));
    if (it == sessions_.end()) return std::nullopt;
    // Checked before lastUsed is renewed, or a late request would revive a lapsed session.
    if (over(it->second, now)) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUsed = now;
    return it->second.classIndex;
}

void SessionTable::end(std::string_view token)
{
    if (const auto it = sessions_.find(std::string(token)); it != sessions_.end()) sessions_.erase(it);
}

void SessionTable::endClass(std::size_t classIndex)
{
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second.classIndex == classIndex) it->second.ending = true;
        // A held session stays in the table, still found by its token and counted against most_.
        // erase returns the next iterator, which keeps the walk valid.
        it = it->second.ending && !it->second.held ? sessions_.erase(it) : std::next(it);
    }
}

void SessionTable::hold(const std::string& token, bool held)
{
    const auto it = sessions_.find(token);
    if (it == sessions_.end()) return;
    it->second.held = held;
    // Without a pending end, the session goes back to its ordinary lifetimes.
    if (!held && it->second.ending) sessions_.erase(it);
}

void SessionTable::forgetOld(Clock::time_point now)
{
    std::erase_if(sessions_, [&](const auto& entry) { return over(entry.second, now); });
}

}  // namespace tolvane
