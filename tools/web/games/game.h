#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/games/game_process.h"

namespace tolvane {

// Who watches a game: the page's connection. Each call is made on the event loop.
class GameViewer {
public:
    virtual ~GameViewer() = default;
    // Sends what the game wrote; `sent` runs once it is written, never if the viewer goes first.
    virtual void showOutput(std::string_view bytes, std::function<void()> sent) = 0;
    // The game is over (reason as the page is told it); the viewer closes.
    virtual void gameEnded(std::string_view reason) = 0;
    // A newer connection of the same session has the game; the viewer closes.
    virtual void gameTaken() = 0;
};

// How a game ended.
enum class GameEnd {
    Over,     // it ended itself
    Expired,  // its page did not come back within the grace period
    Server,   // the server is shutting down
    Error,    // it failed or was killed
};
std::string_view endReason(GameEnd end);

// One running game and its terminal. Its output goes to the one viewer attached, read
// only while no write to the viewer is pending; without a viewer it waits for one for
// the grace period and is then hung up. It is finished once its process is reaped.
class Game : public std::enable_shared_from_this<Game> {
public:
    using Finished = std::function<void(Game&, GameEnd)>;

    Game(boost::asio::io_context& io, StartedGame started, std::chrono::milliseconds grace, Finished finished);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    pid_t pid() const { return pid_; }
    bool finished() const { return finished_; }

    // The viewer from now on; an earlier one is told the game is taken. A viewer that
    // comes back gets the whole screen drawn again.
    void attach(const std::shared_ptr<GameViewer>& viewer);
    // The viewer went: the grace period starts.
    void detach(const GameViewer& viewer);
    // Types into the game's terminal; `done` runs when the bytes are written (or dropped
    // because the game is ending), so the typist waits for a slow game.
    void type(std::string_view bytes, std::function<void()> done);
    // Asks the game to draw its whole screen again.
    void redraw();
    // Ends the game as a closed terminal does: hang-up, then a kill if it stays.
    void hangUp(GameEnd why);
    // Its process was reaped with this wait status.
    void exited(int status);

private:
    void readMore();
    void send(std::string_view bytes);
    void closeTerminal();
    void finish();
    void signalGroup(int signal) const;

    pid_t pid_;
    boost::asio::posix::stream_descriptor master_;
    boost::asio::steady_timer graceTimer_;
    boost::asio::steady_timer killTimer_;
    std::chrono::milliseconds grace_;
    Finished onFinished_;

    std::weak_ptr<GameViewer> viewer_;
    unsigned generation_ = 0;  // counts viewers, so a late `sent` of an old one is let go
    bool everViewed_ = false;
    bool reading_ = false;
    bool sending_ = false;
    bool outputEnded_ = false;
    std::string held_;  // read while no viewer was there
    std::array<char, 16384> buffer_{};

    std::optional<GameEnd> endingFor_;
    std::optional<int> status_;
    bool finished_ = false;
};

}  // namespace tolvane
