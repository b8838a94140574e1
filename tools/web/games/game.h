#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/games/game_process.h"
#include "web/protocol/game_event.h"
#include "web/protocol/game_status.h"

namespace tolvane {

// Who plays a game: the page's connection. Each call is made on the event loop.
class GameViewer {
public:
    virtual ~GameViewer() = default;
    // Sends what the game wrote; `sent` runs once it is written, never if the viewer goes first.
    virtual void showOutput(std::string_view bytes, std::function<void()> sent) = 0;
    // What the game now waits for, as the page's STATE says it.
    virtual void showState(std::string_view state) = 0;
    // Whether a teacher watches the game now.
    virtual void showWatched(bool watched) = 0;
    // The game is over (reason as the page is told it); the viewer closes.
    virtual void gameEnded(std::string_view reason) = 0;
    // A newer connection of the same session has the game; the viewer closes.
    virtual void gameTaken() = 0;
};

// A teacher who watches a game. The game never waits for a watcher: one that cannot keep
// up drops what it cannot send and asks for the whole screen again.
class GameWatcher {
public:
    virtual ~GameWatcher() = default;
    virtual void watchOutput(std::string_view bytes) = 0;
    // The game is over; the watcher closes.
    virtual void gameEnded(std::string_view reason) = 0;
};

// What a game is started with besides its process.
struct GameSetting {
    unsigned number = 0;  // the server's own for the game, by which a teacher names it
    std::chrono::milliseconds grace{0};  // how long it waits for its page
    std::string padCharacters;  // the answers' characters besides the digits, for STATE
};

// How a game ended.
enum class GameEnd {
    Over,     // it ended itself
    Expired,  // its page did not come back within the grace period
    Server,   // the server is shutting down
    Error,    // it failed or was killed
};
std::string_view endReason(GameEnd end);

// One running game, its terminal, its events and its standard error. Its output goes to
// the one viewer attached, read only while no write to the viewer is pending, and to its
// watchers, who never hold it; without a viewer it waits for one for the grace period
// and is then hung up. Its events keep its status and tell the viewer what it waits
// for. It is finished once its process is reaped and its output is in.
class Game : public std::enable_shared_from_this<Game> {
public:
    using Finished = std::function<void(Game&, GameEnd)>;
    using Heard = std::function<void(const GameEvent&)>;

    Game(boost::asio::io_context& io, StartedGame started, GameSetting setting, Finished finished,
         Heard heard = nullptr);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Starts reading the game's events and standard error.
    void start();

    pid_t pid() const { return pid_; }
    unsigned number() const { return setting_.number; }
    bool finished() const { return finished_; }
    // Where the game is, with the time of the child's last key and whether its page is there.
    GameStatus status() const;
    // The last line the game wrote on its standard error; empty when none.
    std::string errorLine() const;

    // The viewer from now on; an earlier one is told the game is taken. A viewer that
    // comes back gets the whole screen drawn again.
    void attach(const std::shared_ptr<GameViewer>& viewer);
    // The viewer went: the grace period starts.
    void detach(const GameViewer& viewer);
    // Types into the game's terminal; `done` runs when the bytes are written (or dropped
    // because the game is ending), so the typist waits for a slow game. What several
    // typists type (an old page and the one taking over) goes in one queue, a write at
    // a time.
    void type(std::string_view bytes, std::function<void()> done);
    // Asks the game to draw its whole screen again.
    void redraw();
    // A teacher watches from now on: the screen is drawn again whole for them, and the
    // viewer is told the game is watched.
    void watch(const std::shared_ptr<GameWatcher>& watcher);
    void unwatch(const GameWatcher& watcher);
    bool watched() const;
    // Ends the game as a closed terminal does: hang-up, then a kill if it stays.
    void hangUp(GameEnd why);
    // Its process was reaped with this wait status.
    void exited(int status);

private:
    void writeInput();
    void dropInput();
    void readMore();
    void send(std::string_view bytes);
    void readEvents();
    void heardLines(std::string_view bytes);
    void sendState();
    void readErrors();
    void keepErrors(std::string_view bytes);
    void tellWatched();
    void closeTerminal();
    void finishOnceSettled();
    void finish();
    void signalGroup(int signal) const;

    pid_t pid_;
    boost::asio::posix::stream_descriptor master_;
    boost::asio::posix::stream_descriptor events_;
    boost::asio::posix::stream_descriptor errors_;
    boost::asio::steady_timer graceTimer_;
    boost::asio::steady_timer killTimer_;
    GameSetting setting_;
    Finished onFinished_;
    Heard heard_;

    std::weak_ptr<GameViewer> viewer_;
    std::vector<std::weak_ptr<GameWatcher>> watchers_;
    bool watchedTold_ = false;  // what the viewer was last told
    unsigned generation_ = 0;  // counts viewers, so a late `sent` of an old one is let go
    bool everViewed_ = false;
    bool reading_ = false;
    bool sending_ = false;
    bool outputEnded_ = false;
    std::deque<std::pair<std::string, std::function<void()>>> input_;  // the front is being written
    std::string held_;  // read while no viewer was there
    bool heldCut_ = false;  // more than it keeps was read: the next viewer's redraw brings the rest
    std::array<char, 16384> buffer_{};

    EventLines eventLines_;
    GameStatus status_;
    std::array<char, 4096> eventBuffer_{};
    std::string errorTail_;  // the last of its standard error
    std::array<char, 1024> errorBuffer_{};

    std::optional<GameEnd> endingFor_;
    std::optional<int> exitStatus_;
    bool finished_ = false;
};

}  // namespace tolvane
