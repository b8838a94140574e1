#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

namespace tolvane {

// The server's log: one line an event, with the class and the address it concerns
// (each when there is one: the server's own events, such as a reload, have neither). Written only from the event loop. Gathered, lines wait in memory
// until `writeOut` (which the server runs once the loop's handlers ready to run are
// done, woken by the first line held) or until many have gathered, so a flood costs no
// write a line. A refusal is written the first time in a minute for its class,
// address and reason, and the others of that minute as one line with their number.
class EventLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t MostHeld = 64 * 1024;
    static constexpr std::size_t MostSummaries = 4096;
    enum class Writes { AtOnce, Gathered };

    explicit EventLog(std::ostream& out, Writes writes = Writes::AtOnce) : out_(out), writes_(writes) {}
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Called when a line is held and none was before.
    void wakeWith(std::function<void()> waker) const { waker_ = std::move(waker); }

    void write(std::string_view className, std::string_view address, std::string_view what) const;
    // A refusal: `what` says why, without the word "refused".
    void refused(std::string_view className, std::string_view address, std::string_view what,
                 Clock::time_point now) const;
    // Writes what has gathered, with the summaries of the minutes that are over (of all
    // of them when `now` is none).
    void flush(Clock::time_point now) const;
    void flush() const;
    // Writes the lines held, without the summaries.
    void writeOut() const;

private:
    struct Repeats {
        Clock::time_point since;
        long more = 0;
    };
    using Key = std::tuple<std::string, std::string, std::string>;
    void line(std::string_view className, std::string_view address, std::string_view what) const;
    void summarise(const Key& key, const Repeats& repeats) const;
    void summariseOver(Clock::time_point now, bool all) const;

    std::ostream& out_;
    Writes writes_;
    // The log is the server's record, not its state: its callers hold it const.
    mutable std::string held_;
    mutable std::function<void()> waker_;
    mutable std::map<Key, Repeats> refusals_;
};

}  // namespace tolvane
