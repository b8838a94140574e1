#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <functional>
#include <map>

namespace tolvane {

// Reaps the server's children as SIGCHLD tells of them and hands each wait status to
// the one who asked for that pid.
class ChildReaper {
public:
    using Exited = std::function<void(int status)>;

    explicit ChildReaper(boost::asio::io_context& io);
    void watch(pid_t pid, Exited exited);
    std::size_t watched() const { return watched_.size(); }
    // Reaps what has ended, without waiting.
    void reap();

private:
    void wait();

    boost::asio::signal_set signals_;
    std::map<pid_t, Exited> watched_;
};

}  // namespace tolvane
