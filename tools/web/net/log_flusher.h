#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace tolvane {

class EventLog;

// Writes the log's gathered lines out on the event loop: once the handlers ready with
// the first of them have run, and each second with the refusals' summaries.
class LogFlusher {
public:
    LogFlusher(boost::asio::io_context& io, const EventLog& log);
    ~LogFlusher();
    LogFlusher(const LogFlusher&) = delete;
    LogFlusher& operator=(const LogFlusher&) = delete;

private:
    void wait();

    const EventLog& log_;
    boost::asio::io_context& io_;
    boost::asio::steady_timer timer_;
};

}  // namespace tolvane
