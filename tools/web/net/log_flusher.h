#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace tolvane {

class EventLog;

// Writes the log's gathered lines out each second, on the event loop, until it goes.
class LogFlusher {
public:
    LogFlusher(boost::asio::io_context& io, const EventLog& log);
    ~LogFlusher();
    LogFlusher(const LogFlusher&) = delete;
    LogFlusher& operator=(const LogFlusher&) = delete;

private:
    void wait();

    const EventLog& log_;
    boost::asio::steady_timer timer_;
};

}  // namespace tolvane
