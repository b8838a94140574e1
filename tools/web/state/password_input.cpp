#include "web/state/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace tolvane {

namespace {

// Echo off for as long as it lives. The line end is not shown either: whoever asked for
// the password ends the prompt's line.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd)
    {
        termios settings {};
        if (::tcgetattr(fd_, &settings) != 0)
            return;
        saved_ = settings;
        settings.c_lflag &= ~tcflag_t(ECHO | ECHONL);
        if (::tcsetattr(fd_, TCSAFLUSH, &settings) != 0)
            saved_.reset();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff()
    {
        if (saved_)
            ::tcsetattr(fd_, TCSAFLUSH, &*saved_);
    }

private:
    int fd_;
    std::optional<termios> saved_;
};

}  // namespace

std::string readPassword(int fd, const std::function<void()>& ask)
{
    std::optional<EchoOff> echoOff;
    if (::isatty(fd))
        echoOff.emplace(fd);
    if (ask)
        ask();
    std::string line;
    // A byte at a time, so nothing after the line is taken from the descriptor.
    for (;;) {
        char c = 0;
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::system_error(errno, std::generic_category(), "cannot read the password");
        if (got == 0 || c == '\n')
            break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace tolvane
