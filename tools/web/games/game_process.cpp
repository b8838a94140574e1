#include "web/games/game_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/descriptor.h"
#include "web/games/system_call_filter.h"

// The sanitizers' runtime needs calls no game makes (tracing its threads for leaks among them).
#ifndef TOLVANE_GAME_FILTER
#define TOLVANE_GAME_FILTER 1
#endif

namespace tolvane {

namespace {

constexpr unsigned short Rows = 25;
constexpr unsigned short Columns = 80;

// What a game may use. It is idle most of a school day; CPU time is for a runaway loop.
constexpr rlim_t CpuSeconds = 600;
#ifndef TOLVANE_GAME_ADDRESS_SPACE
#define TOLVANE_GAME_ADDRESS_SPACE (rlim_t(512) << 20)
#endif
// 0: no limit.
constexpr rlim_t AddressSpace = TOLVANE_GAME_ADDRESS_SPACE;
constexpr rlim_t OpenFiles = 64;
constexpr rlim_t FileSize = rlim_t(64) << 20;

// The child's steps between fork and exec, async-signal-safe only. Each failure writes
// the step's number and errno to `report` and ends the child.
[[noreturn]] void fail(int report, int step)
{
    const int detail[2] = {step, errno};
    [[maybe_unused]] ssize_t ignored = ::write(report, detail, sizeof detail);
    ::_exit(127);
}

// The pipes' write sides the game gets.
struct ChildPipes {
    int events;
    int errors;
};

[[noreturn]] void runChild(const char* terminal, const char* directory, const char* program,
                           pid_t server, int report, ChildPipes pipes)
{
    // A server that dies without ending its games ends them as a hang-up does, so they
    // save first.
    if (::prctl(PR_SET_PDEATHSIG, SIGHUP) != 0) fail(report, 1);
    if (::getppid() != server) ::_exit(127);

    sigset_t none;
    sigemptyset(&none);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);  // fails only for signals libc keeps to itself
    }
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail(report, 2);

    if (::setsid() < 0) fail(report, 3);
    // Above the descriptors the game gets, so that placing these clobbers none of them.
    constexpr int Clear = 10;
    const int movedReport = ::fcntl(report, F_DUPFD_CLOEXEC, Clear);
    if (movedReport < 0) fail(report, 6);
    report = movedReport;
    pipes.events = ::fcntl(pipes.events, F_DUPFD_CLOEXEC, Clear);
    pipes.errors = ::fcntl(pipes.errors, F_DUPFD_CLOEXEC, Clear);
    if (pipes.events < 0 || pipes.errors < 0) fail(report, 6);
    const int slave = ::open(terminal, O_RDWR);
    if (slave < 0) fail(report, 4);
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) fail(report, 5);
    // dup2 leaves the new descriptors open across exec.
    if (::dup2(slave, STDIN_FILENO) < 0 || ::dup2(slave, STDOUT_FILENO) < 0) fail(report, 6);
    if (::dup2(pipes.errors, STDERR_FILENO) < 0 || ::dup2(pipes.events, GameEventsDescriptor) < 0) fail(report, 6);
    // Only the report pipe stays besides, and it closes on exec.
    if (::close_range(GameEventsDescriptor + 1, unsigned(report) - 1, 0) != 0) fail(report, 7);
    if (::close_range(unsigned(report) + 1, ~0U, 0) != 0) fail(report, 7);

    const struct {
        int resource;
        rlim_t limit;
    } limits[] = {{RLIMIT_CORE, 0}, {RLIMIT_CPU, CpuSeconds}, {RLIMIT_AS, AddressSpace},
                  {RLIMIT_NOFILE, OpenFiles}, {RLIMIT_FSIZE, FileSize}};
    for (const auto& [resource, limit] : limits) {
        if (resource == RLIMIT_AS && limit == 0) continue;
        rlimit current{};
        if (::getrlimit(resource, &current) != 0) fail(report, 8);
        // Never above what the server itself may have.
        const rlim_t wanted = current.rlim_max == RLIM_INFINITY ? limit : std::min(limit, current.rlim_max);
        const rlimit next{wanted, wanted};
        if (::setrlimit(resource, &next) != 0) fail(report, 8);
    }

    if (::chdir(directory) != 0) fail(report, 9);
    // No set-user-ID program run from here on gains anything.
    if (!forbidNewPrivileges()) fail(report, 11);
#if TOLVANE_GAME_FILTER
    // Last: the filter holds from here on, for the game and what it hands over to.
    if (!confineGame(::getpid())) fail(report, 11);
#endif
    char name[] = "tolvane";
    char eventsOption[] = "--events-fd";
    char eventsFd[] = {char('0' + GameEventsDescriptor), '\0'};
    char hallOption[] = "--hall-reset-default";
    char hallDefault[] = "off";
    char* const argv[] = {name, eventsOption, eventsFd, hallOption, hallDefault, nullptr};
    char term[] = "TERM=xterm-256color";
    char lang[] = "LANG=C.UTF-8";
    char* const envp[] = {term, lang, nullptr};
    ::execve(program, argv, envp);
    fail(report, 10);
}

const char* stepName(int step)
{
    switch (step) {
    case 1: return "cannot ask to end with the server";
    case 2: return "cannot reset the signal mask";
    case 3: return "cannot start a session";
    case 4: return "cannot open its terminal";
    case 5: return "cannot take its terminal";
    case 6: return "cannot give it its terminal";
    case 7: return "cannot close the server's descriptors";
    case 8: return "cannot set its limits";
    case 9: return "cannot enter the class directory";
    case 11: return "cannot confine it";
    default: return "cannot run the game";
    }
}

StartFailure failure(const char* what)
{
    return {std::string(what) + ": " + std::strerror(errno)};
}

}  // namespace

std::variant<StartedGame, StartFailure> startGame(const GameLaunch& launch)
{
    Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0) return failure("cannot open a pseudo-terminal");
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return failure("cannot unlock the pseudo-terminal");
    char terminal[128];
    if (::ptsname_r(master.get(), terminal, sizeof terminal) != 0) return failure("cannot name the pseudo-terminal");
    const winsize size{Rows, Columns, 0, 0};
    if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) return failure("cannot size the pseudo-terminal");

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return failure("cannot make a pipe");
    Descriptor reportRead(pipe[0]);
    Descriptor reportWrite(pipe[1]);
    // The game's events and its standard error: the server reads them without waiting;
    // the game's writes to its events wait for nothing either, as it makes them.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return failure("cannot make a pipe");
    Descriptor eventsRead(pipe[0]);
    Descriptor eventsWrite(pipe[1]);
    if (::pipe2(pipe, O_CLOEXEC) != 0) return failure("cannot make a pipe");
    Descriptor errorsRead(pipe[0]);
    Descriptor errorsWrite(pipe[1]);
    for (const Descriptor* read : {&eventsRead, &errorsRead})
        if (::fcntl(read->get(), F_SETFL, O_NONBLOCK) != 0) return failure("cannot make a pipe");

    const std::string directory = launch.directory.string();
    const std::string program = launch.program.string();
    const pid_t server = ::getpid();
    // Blocked across the fork, so the child never runs a handler of the server's before
    // it has set every signal back to its default.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid == 0)
        runChild(terminal, directory.c_str(), program.c_str(), server, reportWrite.get(),
                 ChildPipes{eventsWrite.get(), errorsWrite.get()});
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = forkError;
    if (pid < 0) return failure("cannot start a process");

    // The game's ends alone hold the write sides, so the reads see its end.
    ::close(reportWrite.release());
    ::close(eventsWrite.release());
    ::close(errorsWrite.release());
    int detail[2] = {0, 0};
    ssize_t got;
    do {
        got = ::read(reportRead.get(), detail, sizeof detail);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        errno = detail[1];
        return failure(stepName(detail[0]));
    }
    return StartedGame{pid, master.release(), eventsRead.release(), errorsRead.release()};
}

}  // namespace tolvane
