#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "console/terminal_console.h"

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;

// A TerminalConsole on a pseudo-terminal of 80 x 25 of its own, in a child process,
// since the console takes over stdin, stdout and the signal handlers. The child runs
// `act`, then says so through a pipe and ends at once, showing nothing more.
class ConsoleOnTerminal {
public:
    struct Setting {
        unsigned short rows = 25;
        unsigned short columns = 80;
        bool hangUpIgnored = false;  // as nohup and su leave it
    };

    explicit ConsoleOnTerminal(const std::function<void(TerminalConsole&)>& act) : ConsoleOnTerminal(act, Setting{}) {}
    ConsoleOnTerminal(const std::function<void(TerminalConsole&)>& act, Setting setting)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        winsize size{};
        size.ws_row = setting.rows;
        size.ws_col = setting.columns;
        ioctl(master_, TIOCSWINSZ, &size);
        const std::string slave = ptsname(master_);
        int done[2];
        if (pipe(done) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);  // the terminal's other side is the test's alone
            const int fd = open(slave.c_str(), O_RDWR);
            if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            if (setting.hangUpIgnored) signal(SIGHUP, SIG_IGN);
            char name[] = "tolvane";
            char* argv[] = {name, nullptr};
            TerminalConsole console(1, argv);
            act(console);
            [[maybe_unused]] ssize_t ignored = write(done[1], "d", 1);
            _exit(0);
        }
        close(done[1]);
        done_ = done[0];
    }

    ~ConsoleOnTerminal()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (done_ >= 0) close(done_);
        if (master_ >= 0) close(master_);
    }

    ConsoleOnTerminal(const ConsoleOnTerminal&) = delete;
    ConsoleOnTerminal& operator=(const ConsoleOnTerminal&) = delete;

    bool started() const { return pid_ > 0; }

    // Whether the terminal got `text` by the time the child had done its part. Bytes
    // still on their way through the pseudo-terminal are waited for a little.
    bool gotBeforeDone(const std::string& text)
    {
        auto until = Clock::now() + std::chrono::seconds(10);
        bool done = false;
        while (Clock::now() < until) {
            if (seen_.find(text) != std::string::npos) return true;
            pollfd fds[2] = {{master_, POLLIN, 0}, {done_, POLLIN, 0}};
            if (::poll(fds, done ? 1 : 2, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                char bytes[4096];
                const ssize_t n = read(master_, bytes, sizeof bytes);
                if (n > 0) seen_.append(bytes, std::size_t(n));
            }
            if (!done && (fds[1].revents & (POLLIN | POLLHUP))) {
                done = true;
                until = std::min(until, Clock::now() + std::chrono::milliseconds(500));
            }
        }
        return seen_.find(text) != std::string::npos;
    }

    const std::string& seen() const { return seen_; }

    // The terminal goes away, as when its window is closed.
    void closeTerminal()
    {
        close(master_);
        master_ = -1;
    }

    // Whether the child ended by itself within the time, and how.
    bool endsWithin(std::chrono::milliseconds time, int& status)
    {
        const auto until = Clock::now() + time;
        while (Clock::now() < until) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            usleep(10000);
        }
        return false;
    }

private:
    int master_ = -1;
    int done_ = -1;
    pid_t pid_ = -1;
    std::string seen_;
};

TEST(TerminalConsole, AWaitShowsWhatWasWrittenBeforeIt)
{
    // As a wait loop does when its clock check writes a message after an empty poll.
    ConsoleOnTerminal terminal([](TerminalConsole& console) {
        console.screen().locate(3, 1);
        console.screen().write("Written-before-the-wait");
        console.pause();
    });
    ASSERT_TRUE(terminal.started());
    EXPECT_TRUE(terminal.gotBeforeDone("Written-before-the-wait")) << terminal.seen();
}

// On the notice that the terminal is too small no key is read, yet a terminal that goes
// away there still ends the game, also when hang-ups are ignored.
TEST(TerminalConsole, AClosedTerminalEndsTheWaitOnTheTooSmallNotice)
{
    ConsoleOnTerminal terminal(
        [](TerminalConsole& console) {
            try {
                for (;;) {
                    console.poll();
                    console.pause();
                }
            } catch (const InputEnded&) {
            }
        },
        {10, 40, true});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.gotBeforeDone("needs a terminal")) << terminal.seen();
    terminal.closeTerminal();
    int status = 0;
    ASSERT_TRUE(terminal.endsWithin(std::chrono::seconds(5), status)) << "the game waits for a terminal that is gone";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tolvane
