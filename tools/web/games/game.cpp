#include "web/games/game.h"

#include <sys/wait.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <csignal>
#include <utility>

namespace tolvane {

namespace net = boost::asio;

namespace {

// How long a hung-up game has to end before it is killed.
constexpr std::chrono::seconds HangUpWait{3};
// How long output may still come once the process is gone (a stuck page, or a process
// that left the game's group and holds its standard error).
constexpr std::chrono::seconds DrainWait{5};
// What is kept of the game's standard error: its last bytes, where its failure line is.
constexpr std::size_t ErrorsKept = 4096;
// The longest error line logged.
constexpr std::size_t ErrorLineShown = 300;
// What is kept of the output read while no page is there; the page that comes back gets
// the whole screen drawn again anyway.
constexpr std::size_t HeldKept = 65536;
// Cancels an escape sequence cut short by what was left out (CAN).
constexpr std::string_view CancelSequence = "\x18";

}  // namespace

std::string_view endReason(GameEnd end)
{
    switch (end) {
    case GameEnd::Over: return "over";
    case GameEnd::Expired: return "expired";
    case GameEnd::Server: return "server";
    case GameEnd::Error: break;
    }
    return "error";
}

Game::Game(net::io_context& io, StartedGame started, GameSetting setting, Finished finished, Heard heard)
    : pid_(started.pid), master_(io, started.master), events_(io), errors_(io), graceTimer_(io), killTimer_(io),
      setting_(std::move(setting)), onFinished_(std::move(finished)), heard_(std::move(heard))
{
    if (started.events >= 0) events_.assign(started.events);
    if (started.errors >= 0) errors_.assign(started.errors);
    status_.lastKey = GameStatus::Clock::now();
}

Game::~Game()
{
    // Nothing outlives its game object, whatever path led here.
    if (!exitStatus_) signalGroup(SIGKILL);
}

void Game::start()
{
    readEvents();
    readErrors();
}

GameStatus Game::status() const
{
    GameStatus status = status_;
    status.connected = !viewer_.expired();
    return status;
}

std::string Game::errorLine() const
{
    std::string_view tail = errorTail_;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.remove_suffix(1);
    const std::size_t newline = tail.find_last_of('\n');
    if (newline != std::string_view::npos) tail.remove_prefix(newline + 1);
    // Read by a person in a log: printable, and short.
    std::string line;
    for (char c : tail.substr(0, ErrorLineShown)) line.push_back((c >= 0 && c < ' ') || c == 0x7f ? '?' : c);
    return line;
}

void Game::signalGroup(int signal) const
{
    if (pid_ > 0) ::kill(-pid_, signal);
}

void Game::attach(const std::shared_ptr<GameViewer>& viewer)
{
    if (finished_) {
        viewer->gameEnded(endReason(endingFor_.value_or(GameEnd::Error)));
        return;
    }
    if (auto old = viewer_.lock(); old && old != viewer) old->gameTaken();
    viewer_ = viewer;
    ++generation_;
    sending_ = false;
    graceTimer_.cancel();
    if (std::exchange(heldCut_, false)) held_.insert(0, CancelSequence);
    if (!held_.empty()) send(std::exchange(held_, {}));
    if (std::exchange(everViewed_, true)) redraw();
    // The page's keys follow what the game waits for, also on a page that comes back.
    if (const std::string state = status_.stateText(setting_.padCharacters); !state.empty()) viewer->showState(state);
    watchedTold_ = watched();
    if (watchedTold_) viewer->showWatched(true);
    readMore();
}

void Game::detach(const GameViewer& viewer)
{
    if (viewer_.lock().get() != &viewer && !viewer_.expired()) return;
    viewer_.reset();
    ++generation_;
    sending_ = false;
    if (finished_ || endingFor_) return;
    graceTimer_.expires_after(setting_.grace);
    graceTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (auto self = weak.lock()) self->hangUp(GameEnd::Expired);
    });
}

void Game::type(std::string_view bytes, std::function<void()> done)
{
    if (endingFor_ || finished_ || !master_.is_open()) {
        done();
        return;
    }
    status_.lastKey = GameStatus::Clock::now();
    input_.emplace_back(std::string(bytes), std::move(done));
    if (input_.size() == 1) writeInput();
}

void Game::writeInput()
{
    net::async_write(master_, net::buffer(input_.front().first),
                     [weak = weak_from_this()](const boost::system::error_code& error, std::size_t) {
                         auto self = weak.lock();
                         if (!self || error == net::error::operation_aborted) return;
                         std::function<void()> done = std::move(self->input_.front().second);
                         self->input_.pop_front();
                         if (error) self->dropInput();
                         if (!self->input_.empty()) self->writeInput();
                         done();
                     });
}

void Game::dropInput()
{
    // Let every typist go on, later, from the loop: none of it reaches the game now.
    for (auto& [bytes, done] : std::exchange(input_, {})) net::post(master_.get_executor(), std::move(done));
}

void Game::redraw()
{
    if (!endingFor_ && !finished_) signalGroup(SIGWINCH);
}

void Game::watch(const std::shared_ptr<GameWatcher>& watcher)
{
    if (finished_) {
        watcher->gameEnded(endReason(endingFor_.value_or(GameEnd::Error)));
        return;
    }
    watchers_.push_back(watcher);
    tellWatched();
    redraw();
    readMore();
}

void Game::unwatch(const GameWatcher& watcher)
{
    // A watcher in its destructor is expired already: it goes with the others that are.
    std::erase_if(watchers_, [&](const std::weak_ptr<GameWatcher>& held) {
        const auto live = held.lock();
        return !live || live.get() == &watcher;
    });
    tellWatched();
}

bool Game::watched() const
{
    for (const auto& watcher : watchers_)
        if (!watcher.expired()) return true;
    return false;
}

void Game::tellWatched()
{
    const bool now = watched();
    if (now == watchedTold_) return;
    watchedTold_ = now;
    if (auto viewer = viewer_.lock()) viewer->showWatched(now);
}

void Game::readMore()
{
    // The page holds the reads back; without one, a watcher takes what comes at once.
    if (reading_ || outputEnded_ || !master_.is_open()) return;
    if (viewer_.expired() ? !watched() : sending_) return;
    reading_ = true;
    master_.async_read_some(net::buffer(buffer_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t got) {
                                self->reading_ = false;
                                if (error == net::error::operation_aborted) return;
                                if (error) {
                                    // EIO: the game's side of the terminal is closed.
                                    self->outputEnded_ = true;
                                    if (self->exitStatus_) self->finishOnceSettled();
                                    return;
                                }
                                self->send(std::string_view(self->buffer_.data(), got));
                                self->readMore();
                            });
}

void Game::send(std::string_view bytes)
{
    // A copy: a watcher that goes changes the list.
    const auto watchers = watchers_;
    for (const auto& held : watchers)
        if (auto watcher = held.lock()) watcher->watchOutput(bytes);
    auto viewer = viewer_.lock();
    if (!viewer) {
        if (heldCut_ || held_.size() + bytes.size() > HeldKept) {
            held_.clear();
            heldCut_ = true;
        } else {
            held_.append(bytes);
        }
        return;
    }
    sending_ = true;
    viewer->showOutput(bytes, [weak = weak_from_this(), generation = generation_] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        self->sending_ = false;
        self->readMore();
    });
}

void Game::readEvents()
{
    if (!events_.is_open()) return;
    events_.async_read_some(net::buffer(eventBuffer_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t got) {
                                if (error == net::error::operation_aborted) return;
                                if (error) {
                                    // The end of the pipe: the game and what it handed over to are gone.
                                    boost::system::error_code ignored;
                                    self->events_.close(ignored);
                                    return;
                                }
                                self->heardLines(std::string_view(self->eventBuffer_.data(), got));
                                self->readEvents();
                            });
}

void Game::heardLines(std::string_view bytes)
{
    bool waitChanged = false;
    for (const std::string& line : eventLines_.take(bytes)) {
        const std::optional<GameEvent> event = parseGameEvent(line);
        if (!event) continue;
        if (heard_) heard_(*event);
        waitChanged = status_.apply(*event) || waitChanged;
    }
    if (waitChanged) sendState();
}

void Game::sendState()
{
    auto viewer = viewer_.lock();
    if (!viewer) return;
    const std::string state = status_.stateText(setting_.padCharacters);
    if (!state.empty()) viewer->showState(state);
}

void Game::readErrors()
{
    if (!errors_.is_open()) return;
    errors_.async_read_some(net::buffer(errorBuffer_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t got) {
                                if (error == net::error::operation_aborted) return;
                                if (error) {
                                    boost::system::error_code ignored;
                                    self->errors_.close(ignored);
                                    if (self->exitStatus_) self->finishOnceSettled();
                                    return;
                                }
                                self->keepErrors(std::string_view(self->errorBuffer_.data(), got));
                                self->readErrors();
                            });
}

void Game::keepErrors(std::string_view bytes)
{
    if (bytes.size() >= ErrorsKept) {
        errorTail_.assign(bytes.substr(bytes.size() - ErrorsKept));
        return;
    }
    errorTail_.append(bytes);
    if (errorTail_.size() > ErrorsKept) errorTail_.erase(0, errorTail_.size() - ErrorsKept);
}

void Game::hangUp(GameEnd why)
{
    if (finished_ || endingFor_) return;
    endingFor_ = why;
    graceTimer_.cancel();
    closeTerminal();
    signalGroup(SIGHUP);
    signalGroup(SIGCONT);  // a stopped game hears it too
    killTimer_.expires_after(HangUpWait);
    killTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (auto self = weak.lock(); self && !self->exitStatus_) self->signalGroup(SIGKILL);
    });
}

void Game::closeTerminal()
{
    boost::system::error_code ignored;
    master_.close(ignored);
    dropInput();
}

void Game::exited(int status)
{
    if (exitStatus_) return;
    exitStatus_ = status;
    // Whatever the game left behind in its group goes with it.
    signalGroup(SIGKILL);
    killTimer_.cancel();
    finishOnceSettled();
    if (finished_) return;
    // The last of its output is still on its way to the page, or its last error line to
    // the log.
    killTimer_.expires_after(DrainWait);
    killTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (auto self = weak.lock()) self->finish();
    });
}

void Game::finishOnceSettled()
{
    const bool outputIn = outputEnded_ || endingFor_ || viewer_.expired() || !master_.is_open();
    if (outputIn && !errors_.is_open()) finish();
}

void Game::finish()
{
    if (finished_) return;
    finished_ = true;
    graceTimer_.cancel();
    killTimer_.cancel();
    closeTerminal();
    boost::system::error_code ignored;
    events_.close(ignored);
    errors_.close(ignored);
    GameEnd end = GameEnd::Error;
    if (endingFor_) {
        end = *endingFor_;
    } else if (exitStatus_ && WIFEXITED(*exitStatus_) && WEXITSTATUS(*exitStatus_) == 0) {
        end = GameEnd::Over;
    }
    endingFor_ = end;
    if (auto viewer = viewer_.lock()) viewer->gameEnded(endReason(end));
    viewer_.reset();
    const auto watchers = std::exchange(watchers_, {});
    for (const auto& held : watchers)
        if (auto watcher = held.lock()) watcher->gameEnded(endReason(end));
    if (onFinished_) onFinished_(*this, end);
}

}  // namespace tolvane
