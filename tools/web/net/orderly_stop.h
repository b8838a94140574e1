#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "web/net/connection_parts.h"
#include "web/state/event_log.h"

namespace tolvane {

class Listener;

// The server's end on SIGTERM or SIGINT: no more connections, every game hung up, and
// the loop stopped once the games are reaped and their pages told (10 s at most).
class OrderlyStop {
public:
    OrderlyStop(boost::asio::io_context& io, Listener& listener, GameTable& games,
                std::shared_ptr<const ConnectionLimits> count);

    // Waits for the signals.
    void arm();
    void stop();

private:
    void awaitGamesEnded(std::chrono::steady_clock::time_point deadline);

    boost::asio::io_context& io_;
    Listener& listener_;
    GameTable& games_;
    std::shared_ptr<const ConnectionLimits> count_;
    boost::asio::signal_set signals_;
    boost::asio::steady_timer timer_;
    bool stopping_ = false;
};

// Runs the loop until it stops. An exception that escapes a handler is logged and `stop`
// is called (the orderly stop, which hangs every game up so that it saves), and the loop
// runs on while the stop takes its course. True when nothing escaped.
bool runLoop(boost::asio::io_context& io, const EventLog& log, const std::function<void()>& stop);

}  // namespace tolvane
