#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

#include "base/ending_hold.h"

namespace tolvane {

// The process-wide part of the terminal backend, which the terminal forces on it: the
// signal handlers and what they need to give the terminal back on any way out.
//
// - SIGWINCH and SIGCONT are noted as events and wake a pause through a pipe.
// - SIGTERM, SIGHUP, SIGINT and SIGQUIT give the terminal back and end the process
//   with status 128 + the signal; while a hold lasts (a record file being written)
//   they wait, and the first of them ends the process as the last hold is released.
// - SIGTSTP gives the terminal back and stops; continuing is a SIGCONT event.
// - Any of these five that was ignored at start stays ignored.
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT give the terminal back and then take
//   their default action.
// Only one may exist at a time.
class TerminalSignals final : public EndingHold {
public:
    struct Events {
        bool resized = false;
        bool continued = false;
    };

    TerminalSignals();
    ~TerminalSignals();
    TerminalSignals(const TerminalSignals&) = delete;
    TerminalSignals& operator=(const TerminalSignals&) = delete;

    // Readable when an event is waiting.
    int wakeFd() const;
    // The events since the last call; empties the pipe.
    Events takeEvents();

    // From now on a handler that ends or stops the process first writes `resetBytes`
    // to `fd` and sets its modes back to `modes`.
    void arm(int fd, const termios& modes, std::string_view resetBytes);
    // The terminal is given back already: handlers leave it alone.
    void disarm();

    // The ending signals are blocked from the first hold to the last release.
    void hold() override;
    void release() override;

private:
    int holds_ = 0;
    sigset_t beforeHold_{};
};

}  // namespace tolvane
