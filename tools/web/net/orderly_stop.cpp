#include "web/net/orderly_stop.h"

#include <csignal>
#include <exception>
#include <string>
#include <utility>

#include "web/games/game_table.h"
#include "web/net/listener.h"

namespace tolvane {

using Clock = std::chrono::steady_clock;

namespace {

// How long the shutdown waits for the games to end.
constexpr std::chrono::seconds StopWait{10};

}  // namespace

OrderlyStop::OrderlyStop(boost::asio::io_context& io, Listener& listener, GameTable& games,
                         std::shared_ptr<const ConnectionLimits> count)
    : io_(io), listener_(listener), games_(games), count_(std::move(count)), signals_(io, SIGTERM, SIGINT), timer_(io)
{
}

void OrderlyStop::arm()
{
    signals_.async_wait([this](const boost::system::error_code& error, int) {
        if (!error) stop();
    });
}

void OrderlyStop::stop()
{
    if (stopping_) return;
    stopping_ = true;
    listener_.stop();
    games_.stop();
    awaitGamesEnded(Clock::now() + StopWait);
}

void OrderlyStop::awaitGamesEnded(Clock::time_point deadline)
{
    // The pages are told first: their ENDED and close go out before the loop ends.
    if ((games_.running() == 0 && count_->open() == 0) || Clock::now() >= deadline) {
        io_.stop();
        return;
    }
    if (games_.running() == 0 && deadline - Clock::now() > std::chrono::seconds(1))
        deadline = Clock::now() + std::chrono::seconds(1);
    timer_.expires_after(std::chrono::milliseconds(20));
    timer_.async_wait([this, deadline](const boost::system::error_code& error) {
        if (!error) awaitGamesEnded(deadline);
    });
}

bool runLoop(boost::asio::io_context& io, const EventLog& log, const std::function<void()>& stop)
{
    bool clean = true;
    for (int escaped = 0;; ++escaped) {
        try {
            io.run();
            return clean;
        } catch (const std::exception& error) {
            log.write({}, {}, std::string("the server stops after an unexpected failure: ") + error.what());
        } catch (...) {
            log.write({}, {}, "the server stops after an unexpected failure");
        }
        clean = false;
        // A loop that keeps failing is let go: the games' ends kill what is left.
        if (escaped == 100) return false;
        stop();
    }
}

}  // namespace tolvane
