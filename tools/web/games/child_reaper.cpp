#include "web/games/child_reaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

namespace tolvane {

ChildReaper::ChildReaper(boost::asio::io_context& io) : signals_(io, SIGCHLD)
{
    wait();
}

void ChildReaper::watch(pid_t pid, Exited exited)
{
    watched_[pid] = std::move(exited);
    // It may have ended before it was watched.
    reap();
}

void ChildReaper::wait()
{
    signals_.async_wait([this](const boost::system::error_code& error, int) {
        if (error) return;
        reap();
        wait();
    });
}

void ChildReaper::reap()
{
    // Only watched pids: a child that is not yet watched waits in the table of the system.
    for (auto it = watched_.begin(); it != watched_.end();) {
        int status = 0;
        const pid_t got = ::waitpid(it->first, &status, WNOHANG);
        if (got == it->first || (got < 0 && errno == ECHILD)) {
            Exited exited = std::move(it->second);
            it = watched_.erase(it);
            exited(got < 0 ? 0 : status);
        } else {
            ++it;
        }
    }
}

}  // namespace tolvane
