#include "console/event_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tolvane {

namespace {

// One write that never waits. A write to a pipe without a reader raises SIGPIPE, whose
// default ends the process: it is held back for the write and, when this write raised
// it, taken, so the game's own handling of signals and what a program taking over
// inherits stay as they were. -1 when the descriptor is done with; 0 when nothing fits.
ssize_t writeOnce(int fd, std::string_view bytes)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    if (::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before) != 0) return -1;
    sigset_t pending;
    sigemptyset(&pending);
    const bool wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;

    ssize_t n = -1;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    const int error = errno;
    if (n < 0 && error == EPIPE && !wasPending) {
        const timespec none{};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);

    if (n >= 0) return n;
    return error == EAGAIN || error == EWOULDBLOCK ? 0 : -1;
}

}  // namespace

std::string EventPipe::unusableBecause(int fd)
{
    if (fd <= STDERR_FILENO) return "it is the terminal's own";
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return std::strerror(errno);
    if ((flags & O_ACCMODE) == O_RDONLY) return "it is not open for writing";
    if (::isatty(fd) == 1) return "it is a terminal";
    return "";
}

EventPipe::EventPipe(int fd) : fd_(fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        shut();
}

void EventPipe::shut()
{
    fd_.reset();
    rest_.clear();
}

bool EventPipe::flushRest()
{
    if (rest_.empty()) return true;
    const ssize_t n = writeOnce(fd_.get(), rest_);
    if (n < 0) {
        shut();
        return false;
    }
    rest_.erase(0, std::size_t(n));
    return rest_.empty();
}

void EventPipe::send(std::string_view line)
{
    if (!fd_.isOpen()) return;
    // A line is never sent behind the unsent end of another, which would mix the two.
    if (!flushRest()) return;
    const ssize_t n = writeOnce(fd_.get(), line);
    if (n < 0) {
        shut();
        return;
    }
    // A pipe takes a short line whole or not at all; a socket may take a part, and only
    // that one line's end waits for the next event.
    if (n > 0) rest_.assign(line.substr(std::size_t(n)));
}

}  // namespace tolvane
