#include "web/net/log_flusher.h"

#include <chrono>

#include "web/state/event_log.h"

namespace tolvane {

LogFlusher::LogFlusher(boost::asio::io_context& io, const EventLog& log) : log_(log), timer_(io)
{
    wait();
}

LogFlusher::~LogFlusher()
{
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
