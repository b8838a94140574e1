#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "web/games/child_reaper.h"
#include "web/games/game.h"
#include "web/games/game_process.h"
#include "web/state/event_log.h"
#include "web/state/session_table.h"

namespace tolvane {

// A class whose games the table starts: its name (for the log), how a game starts, and
// the characters besides the digits that the answers of its banks use.
struct PlayedClass {
    std::string name;
    GameLaunch launch;
    std::string padCharacters;
};

struct GameLimits {
    int classGames = 40;  // at once in one class
    int maxGames = 200;   // at once in the server
    std::chrono::milliseconds grace{std::chrono::minutes(5)};  // how long a game waits for its page
    int addressGames = 6;  // at once from one address (an IPv6 /64)
};

// No game for the connection: the frame that tells the page why.
struct GameRefusal {
    std::string frame;
};

// The running games, one for each child's session at most: a session's page that comes
// back gets its game again, a second page of the session takes it over, and a game that
// ends leaves the table (and lets its session be forgotten again).
class GameTable {
public:
    using Clock = std::chrono::steady_clock;

    GameTable(boost::asio::io_context& io, std::vector<PlayedClass> classes, GameLimits limits,
              SessionTable& children, const EventLog& log);
    GameTable(const GameTable&) = delete;
    GameTable& operator=(const GameTable&) = delete;

    // The session's game for a new connection, attached to `viewer`: its running one, or
    // a new one while the limits allow. `browser` is the page's browser cookie (empty when
    // it has none the server knows): a browser has one game at once, whichever session.
    std::variant<std::shared_ptr<Game>, GameRefusal> join(const std::string& session,
                                                          const std::shared_ptr<GameViewer>& viewer,
                                                          const std::string& address, Clock::time_point now,
                                                          const std::string& browser = {});
    // Hangs every game up and starts no more.
    void stop();
    // From a classes file read again: a new class at the next index; a closed one starts
    // no game, its running ones go on to their end; the limits for what starts from now.
    void addClass(PlayedClass played);
    void closeClass(std::size_t classIndex, bool closed);
    void setLimits(GameLimits limits) { limits_ = limits; }

    // The class's running games, in the order they started.
    std::vector<LiveGame> liveGames(std::size_t classIndex) const;
    // The class's running game of that number, for a teacher to watch; none when the
    // number is no running game of this class.
    std::shared_ptr<Game> gameToWatch(std::size_t classIndex, unsigned number) const;

    // Games started and not yet finished.
    int running() const { return running_; }
    // Sessions with a game in the table (a finished one leaves it on the next turn of the loop).
    std::size_t sessions() const { return games_.size(); }

private:
    void finished(Game& game, GameEnd end, const std::string& session, std::size_t classIndex,
                  const std::string& address, const std::string& browser);
    void heard(const GameEvent& event, std::size_t classIndex, const std::string& address) const;

    boost::asio::io_context& io_;
    std::vector<PlayedClass> classes_;
    std::vector<int> classRunning_;
    std::vector<char> classClosed_;
    std::unordered_map<std::string, int> hostRunning_;  // by the address's machine
    std::unordered_map<std::string, std::string> browserGames_;  // browser to the session of its running game
    GameLimits limits_;
    SessionTable& children_;
    const EventLog& log_;
    ChildReaper reaper_;
    struct Entry {
        std::shared_ptr<Game> game;
        std::size_t classIndex;
    };
    std::unordered_map<std::string, Entry> games_;  // by session
    unsigned lastNumber_ = 0;
    int running_ = 0;
    bool stopping_ = false;
};

}  // namespace tolvane
