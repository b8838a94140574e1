/*
 * Drains the log on the event loop by two paths: a wake-up callback that posts a write, and a
 * one-second timer that rearms itself after each flush.
 */
#include "web/net/log_flusher.h"

#include <boost/asio/post.hpp>
#include <chrono>

#include "web/state/event_log.h"

namespace tolvane {

LogFlusher::LogFlusher(boost::asio::io_context& io, const EventLog& log) : log_(log), io_(io), timer_(io)
{
    log_.wakeWith([this] { boost::asio::post(io_, [this] { log_.writeOut(); }); });
    wait();
}

LogFlusher::~LogFlusher()
{
    // The callback captures `this`, so the log has to drop it first.
    log_.wakeWith(nullptr);
    timer_.cancel();
    log_.flush();
}

void LogFlusher::wait()
{
    timer_.expires_after(std::chrono::seconds(1));
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (error) return;
        log_.flush(std::chrono::steady_clock::now());
        wait();
    });
}

}  // namespace tolvane
