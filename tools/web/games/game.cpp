#include "web/games/game.h"

#include <sys/wait.h>

#include <boost/asio/write.hpp>
#include <csignal>
#include <utility>

namespace tolvane {

namespace net = boost::asio;

namespace {

// How long a hung-up game has to end before it is killed.
constexpr std::chrono::seconds HangUpWait{3};
// How long output may still come once the process is gone (a stuck page).
constexpr std::chrono::seconds DrainWait{5};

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

Game::Game(net::io_context& io, StartedGame started, std::chrono::milliseconds grace, Finished finished)
    : pid_(started.pid), master_(io, started.master), graceTimer_(io), killTimer_(io), grace_(grace),
      onFinished_(std::move(finished))
{
}

Game::~Game()
{
    // Nothing outlives its game object, whatever path led here.
    if (!status_) signalGroup(SIGKILL);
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
    if (!held_.empty()) send(std::exchange(held_, {}));
    if (std::exchange(everViewed_, true)) redraw();
    readMore();
}

void Game::detach(const GameViewer& viewer)
{
    if (viewer_.lock().get() != &viewer && !viewer_.expired()) return;
    viewer_.reset();
    ++generation_;
    sending_ = false;
    if (finished_ || endingFor_) return;
    graceTimer_.expires_after(grace_);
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
    auto copy = std::make_shared<std::string>(bytes);
    net::async_write(master_, net::buffer(*copy),
                     [copy, done = std::move(done)](const boost::system::error_code&, std::size_t) { done(); });
}

void Game::redraw()
{
    if (!endingFor_ && !finished_) signalGroup(SIGWINCH);
}

void Game::readMore()
{
    if (reading_ || sending_ || outputEnded_ || !master_.is_open() || viewer_.expired()) return;
    reading_ = true;
    master_.async_read_some(net::buffer(buffer_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t got) {
                                self->reading_ = false;
                                if (error == net::error::operation_aborted) return;
                                if (error) {
                                    // EIO: the game's side of the terminal is closed.
                                    self->outputEnded_ = true;
                                    if (self->status_) self->finish();
                                    return;
                                }
                                self->send(std::string_view(self->buffer_.data(), got));
                                self->readMore();
                            });
}

void Game::send(std::string_view bytes)
{
    auto viewer = viewer_.lock();
    if (!viewer) {
        held_.append(bytes);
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
        if (auto self = weak.lock(); self && !self->status_) self->signalGroup(SIGKILL);
    });
}

void Game::closeTerminal()
{
    boost::system::error_code ignored;
    master_.close(ignored);
}

void Game::exited(int status)
{
    if (status_) return;
    status_ = status;
    // Whatever the game left behind in its group goes with it.
    signalGroup(SIGKILL);
    killTimer_.cancel();
    if (outputEnded_ || endingFor_ || viewer_.expired() || !master_.is_open()) {
        finish();
        return;
    }
    // The last of its output is still on its way to the page.
    killTimer_.expires_after(DrainWait);
    killTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (auto self = weak.lock()) self->finish();
    });
}

void Game::finish()
{
    if (finished_) return;
    finished_ = true;
    graceTimer_.cancel();
    killTimer_.cancel();
    closeTerminal();
    GameEnd end = GameEnd::Error;
    if (endingFor_) {
        end = *endingFor_;
    } else if (status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0) {
        end = GameEnd::Over;
    }
    endingFor_ = end;
    if (auto viewer = viewer_.lock()) viewer->gameEnded(endReason(end));
    viewer_.reset();
    if (onFinished_) onFinished_(*this, end);
}

}  // namespace tolvane
