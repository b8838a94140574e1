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

#include "terminal/terminal_console.h"

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;

// A TerminalConsole on a pseudo-terminal of 80 x 25 of its own, in a child process,
// since the console takes over stdin, stdout and the signal handlers. The child runs
// `act`, then says so through a pipe and ends at once, showing nothing more. Through
// the same pipe `act` may tell the test where it is, one byte at a time, so that the
// test acts on the child's state, never on how soon its output arrives.
class ConsoleOnTerminal {
public:
    using Tell = std::function<void(char)>;
    using Act = std::function<void(TerminalConsole&, const Tell&)>;
    static constexpr char Done = 'd';

    struct Setting {
        unsigned short rows = 25;
        unsigned short columns = 80;
        bool hangUpIgnored = false;  // as nohup and su leave it
    };

    // Long enough for any load; only a child that hangs reaches it.
    static constexpr std::chrono::seconds Patience{30};

    explicit ConsoleOnTerminal(const Act& act) : ConsoleOnTerminal(act, Setting{}) {}
    ConsoleOnTerminal(const Act& act, Setting setting)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        winsize size{};
        size.ws_row = setting.rows;
        size.ws_col = setting.columns;
        ioctl(master_, TIOCSWINSZ, &size);
        const std::string slave = ptsname(master_);
        int news[2];
        if (pipe(news) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);  // the terminal's other side is the test's alone
            close(news[0]);
            const int fd = open(slave.c_str(), O_RDWR);
            if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            if (setting.hangUpIgnored) signal(SIGHUP, SIG_IGN);
            char name[] = "tolvane";
            char* argv[] = {name, nullptr};
            const Tell tell = [&](char what) { [[maybe_unused]] ssize_t ignored = write(news[1], &what, 1); };
            TerminalConsole console(1, argv);
            act(console, tell);
            tell(Done);
            _exit(0);
        }
        close(news[1]);
        news_ = news[0];
    }

    ~ConsoleOnTerminal()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (news_ >= 0) close(news_);
        if (master_ >= 0) close(master_);
    }

    ConsoleOnTerminal(const ConsoleOnTerminal&) = delete;
    ConsoleOnTerminal& operator=(const ConsoleOnTerminal&) = delete;

    bool started() const { return pid_ > 0; }

    // Whether the child told `what` (or had done, for Done), reading its output meanwhile.
    bool told(char what)
    {
        const auto until = Clock::now() + Patience;
        while (Clock::now() < until && !heard(what)) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {news_, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) readOutput();
            if (fds[1].revents & (POLLIN | POLLHUP)) readNews();
        }
        return heard(what);
    }

    // Whether the terminal got `text` by the time the child had done its part: once
    // it has, the rest of its output is read until the terminal says there is no more.
    bool gotBeforeDone(const std::string& text)
    {
        const auto until = Clock::now() + Patience;
        while (Clock::now() < until && seen_.find(text) == std::string::npos) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {news_, POLLIN, 0}};
            if (::poll(fds, heard(Done) ? 1 : 2, 50) <= 0) continue;
            // A child that has ended leaves its last bytes readable before the
            // terminal's end: a read that gets nothing is that end.
            if ((fds[0].revents & (POLLIN | POLLHUP)) && !readOutput() && heard(Done)) break;
            if (!heard(Done) && (fds[1].revents & (POLLIN | POLLHUP))) readNews();
        }
        return seen_.find(text) != std::string::npos;
    }

    const std::string& seen() const { return seen_; }
    // What the child told so far, in order.
    const std::string& news() const { return newsHeard_; }

    // The terminal goes away, as when its window is closed.
    void closeTerminal()
    {
        close(master_);
        master_ = -1;
    }

    // Whether the child ended by itself, and how.
    bool ends(int& status)
    {
        const auto until = Clock::now() + Patience;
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
    bool heard(char what) const { return newsHeard_.find(what) != std::string::npos; }

    // Whether there was output to read.
    bool readOutput()
    {
        char bytes[4096];
        const ssize_t n = read(master_, bytes, sizeof bytes);
        if (n <= 0) return false;
        seen_.append(bytes, std::size_t(n));
        return true;
    }

    void readNews()
    {
        char bytes[64];
        const ssize_t n = read(news_, bytes, sizeof bytes);
        if (n > 0) newsHeard_.append(bytes, std::size_t(n));
        else newsHeard_ += Done;  // the child is gone: it has nothing more to tell
    }

    int master_ = -1;
    int news_ = -1;
    pid_t pid_ = -1;
    std::string seen_;
    std::string newsHeard_;
};

TEST(TerminalConsole, AWaitShowsWhatWasWrittenBeforeIt)
{
    // As a wait loop does when its clock check writes a message after an empty poll.
    ConsoleOnTerminal terminal([](TerminalConsole& console, const ConsoleOnTerminal::Tell&) {
        console.screen().locate(3, 1);
        console.screen().write("Written-before-the-wait");
        console.pause();
    });
    ASSERT_TRUE(terminal.started());
    EXPECT_TRUE(terminal.gotBeforeDone("Written-before-the-wait")) << terminal.seen();
}

// A page reloaded on a running game is a new terminal that asks for the whole screen
// with SIGWINCH: the redraw hides the cursor again, or the new terminal shows its own.
TEST(TerminalConsole, TheWholeRedrawHidesTheCursorAgain)
{
    ConsoleOnTerminal terminal([](TerminalConsole& console, const ConsoleOnTerminal::Tell&) {
        console.screen().locate(3, 1);
        console.screen().write("Drawn-once");
        console.poll();
        raise(SIGWINCH);
        console.poll();
        console.screen().write(" then-more");
        console.poll();
    });
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.gotBeforeDone("then-more")) << terminal.seen();
    const std::string& seen = terminal.seen();
    const std::size_t redraw = seen.find("Drawn-once", seen.find("Drawn-once") + 1);
    ASSERT_NE(redraw, std::string::npos) << "no whole redraw: " << seen;
    const std::size_t hidden = seen.rfind("\x1b[?25l", redraw);
    EXPECT_TRUE(hidden != std::string::npos && hidden > seen.find("Drawn-once")) << seen;
}

// On the notice that the terminal is too small no key is read, yet a terminal that goes
// away there still ends the game, also when hang-ups are ignored.
TEST(TerminalConsole, AClosedTerminalEndsTheWaitOnTheTooSmallNotice)
{
    constexpr char Waiting = 'w';
    ConsoleOnTerminal terminal(
        [](TerminalConsole& console, const ConsoleOnTerminal::Tell& tell) {
            try {
                if (console.poll().firstCode() != 0) return;  // no key is read on the notice
                tell(Waiting);
                for (;;) {
                    console.pause();
                    console.poll();
                }
            } catch (const InputEnded&) {
            }
        },
        {10, 40, true});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.told(Waiting)) << "the game never waited: " << terminal.seen();
    ASSERT_TRUE(terminal.gotBeforeDone("needs a terminal")) << terminal.seen();
    terminal.closeTerminal();
    int status = 0;
    ASSERT_TRUE(terminal.ends(status)) << "the game waits for a terminal that is gone";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A hang-up or a termination that comes while a record file is being written (a hold,
// here one inside another) waits until the last hold is released, and then ends the
// game as it would have at once, with status 128 + the signal.
TEST(TerminalConsole, AnEndingSignalWaitsForTheWriteUnderWay)
{
    for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        ConsoleOnTerminal terminal([signal](TerminalConsole& console, const ConsoleOnTerminal::Tell& tell) {
            EndingHold* hold = console.endingHold();
            hold->hold();
            hold->hold();
            kill(getpid(), signal);
            tell('1');
            hold->release();
            tell('2');
            hold->release();
            tell('3');
        });
        ASSERT_TRUE(terminal.started());
        int status = 0;
        ASSERT_TRUE(terminal.ends(status)) << signal;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << signal << ": " << status;
        terminal.told(ConsoleOnTerminal::Done);
        EXPECT_EQ(terminal.news().substr(0, 2), "12") << signal;
        EXPECT_EQ(terminal.news().find('3'), std::string::npos) << signal;
    }
}

}  // namespace
}  // namespace tolvane
