/*
 * Installs the process's signal handlers, which work from one plain static record because a
 * handler is given no object. The constructor saves the former actions and puts its own in place,
 * arm() copies in what is needed to restore the terminal, and the destructor puts the former
 * actions back. Window and continue signals only set flags and write a byte to a pipe, and
 * takeEvents() turns the flags into events in the main flow. hold() and release() nest, and the
 * ending signals are blocked between them.
 */
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace tolvane {

namespace {

// Plain data only: the handlers read it, so nothing here may allocate or lock.
struct HandlerState {
    volatile sig_atomic_t installed = 0;
    // giveBack() clears it before it writes, so a second signal during the writing finds nothing
    // left to do.
    volatile sig_atomic_t armed = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    int fd = -1;
    termios modes{};
    // A copy, so that a handler never reads a string the main flow owns and may have freed.
    char reset[256]{};
    std::size_t resetLength = 0;
};

HandlerState state;

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int EventSignals[] = {SIGWINCH, SIGCONT};
// A signal's position here is also its index in previous and replaced.
constexpr int AllSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,
                              SIGILL, SIGABRT, SIGWINCH, SIGCONT, SIGTSTP};
constexpr int SignalCount = int(std::size(AllSignals));
struct sigaction previous[SignalCount];
bool replaced[SignalCount];

// The pipe does not block: when it is full the write fails instead of hanging the handler, and the
// bytes already in it wake the reader just as well.
void wake()
{
    if (state.wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(state.wakeWrite, &byte, 1);
    }
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void giveBack()
{
    if (!state.armed) return;
    state.armed = 0;
    std::size_t done = 0;
    // A short write goes on from where it stopped. An error other than EINTR ends the loop, so
    // that the modes are still set back.
    while (done < state.resetLength) {
        ssize_t n = write(state.fd, state.reset + done, state.resetLength - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    tcsetattr(state.fd, TCSANOW, &state.modes);
}

// _exit runs no destructors or atexit functions, which a handler must not enter. SIGTERM, 15,
// gives status 143.
void onEnd(int signal)
{
    giveBack();
    _exit(128 + signal);
}

void onCrash(int signal)
{
    giveBack();
    std::signal(signal, SIG_DFL);
    raise(signal);  // delivered with the default action once this handler returns
}

void onEvent(int signal)
{
    // The signal may land between a failed call of the main flow and its look at errno, which
    // write() can change.
    const int saved = errno;
    if (signal == SIGWINCH) state.resized = 1;
    if (signal == SIGCONT) state.continued = 1;
    wake();
    errno = saved;
}

void onStop(int)
{
    const int saved = errno;
    giveBack();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    // A signal is blocked while its own handler runs, so without this the raise would take effect
    // only after the return, with the handler already back in place.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until continued
    struct sigaction again {};
    again.sa_handler = onStop;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    state.continued = 1;
    wake();
    errno = saved;
}

// Takes a signal and returns a pointer to its handler. SIGTSTP is the one entry of AllSignals in
// none of the three lists, so it falls through to onStop.
void (*handlerFor(int signal))(int)
{
    if (std::find(std::begin(EndingSignals), std::end(EndingSignals), signal) != std::end(EndingSignals))
        return onEnd;
    if (std::find(std::begin(CrashSignals), std::end(CrashSignals), signal) != std::end(CrashSignals))
        return onCrash;
    if (std::find(std::begin(EventSignals), std::end(EventSignals), signal) != std::end(EventSignals))
        return onEvent;
    return onStop;
}

// A signal ignored at start (nohup, a shell without job control) stays ignored.
bool staysIgnored(int signal)
{
    return std::find(std::begin(EndingSignals), std::end(EndingSignals), signal) != std::end(EndingSignals) ||
           signal == SIGTSTP;
}

}  // namespace

TerminalSignals::TerminalSignals()
{
    if (state.installed) throw std::logic_error("one terminal console at a time");
    int fds[2];
    // If this fails both ends stay -1: events are still noted in the flags, but nothing wakes a
    // pause.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        state.wakeRead = fds[0];
        state.wakeWrite = fds[1];
    }
    state.resized = 0;
    state.continued = 0;
    state.armed = 0;
    for (int i = 0; i < SignalCount; ++i) {
        const int signal = AllSignals[i];
        replaced[i] = false;
        if (sigaction(signal, nullptr, &previous[i]) != 0) continue;
        if (previous[i].sa_handler == SIG_IGN && staysIgnored(signal)) continue;
        struct sigaction action {};
        action.sa_handler = handlerFor(signal);
        sigemptyset(&action.sa_mask);
        // Restarting keeps reads and writes of the main flow from failing with EINTR.
        action.sa_flags = SA_RESTART;
        // Stays false for a signal left alone, so the destructor does not touch its action.
        replaced[i] = sigaction(signal, &action, nullptr) == 0;
    }
    state.installed = 1;
}

TerminalSignals::~TerminalSignals()
{
    state.armed = 0;
    for (int i = 0; i < SignalCount; ++i) {
        if (replaced[i]) sigaction(AllSignals[i], &previous[i], nullptr);
    }
    // Closed only after the handlers are gone, so none can write to a descriptor number that has
    // been closed or given out again.
    if (state.wakeRead >= 0) close(state.wakeRead);
    if (state.wakeWrite >= 0) close(state.wakeWrite);
    state.wakeRead = state.wakeWrite = -1;
    state.installed = 0;
}

int TerminalSignals::wakeFd() const { return state.wakeRead; }

TerminalSignals::Events TerminalSignals::takeEvents()
{
    // The pipe first: a signal after this leaves its byte for the next pause.
    if (state.wakeRead >= 0) {
        char drain[64];
        // The read end does not block, so the loop ends with an error once the pipe is empty.
        while (read(state.wakeRead, drain, sizeof drain) > 0) {
        }
    }
    Events events;
    if (state.resized) {
        state.resized = 0;
        events.resized = true;
    }
    if (state.continued) {
        state.continued = 0;
        events.continued = true;
    }
    return events;
}

void TerminalSignals::arm(int fd, const termios& modes, std::string_view resetBytes)
{
    state.armed = 0;
    state.fd = fd;
    state.modes = modes;
    state.resetLength = std::min(resetBytes.size(), sizeof state.reset);
    std::memcpy(state.reset, resetBytes.data(), state.resetLength);
    state.armed = 1;
}

void TerminalSignals::disarm() { state.armed = 0; }

// Blocked, an ending signal stays pending and its handler runs as soon as the mask
// is set back, which ends the process right after the write.
void TerminalSignals::hold()
{
    // Only the first hold saves the mask. A nested one would save it with the signals already
    // blocked, and the last release would leave them so.
    if (holds_++ > 0) return;
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : EndingSignals) sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &beforeHold_);
}

void TerminalSignals::release()
{
    // A release without a hold does nothing. After two holds the first release only counts down to
    // 1, and the second sets the mask back.
    if (holds_ == 0 || --holds_ > 0) return;
    sigprocmask(SIG_SETMASK, &beforeHold_, nullptr);
}

}  // namespace tolvane
