#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/chance_source.h"
#include "console/console.h"
#include "console/game_clock.h"
#include "console/key_decoder.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_signals.h"
#include "console/text_screen.h"

namespace tolvane {

// The console of a real process: the screen on the terminal of stdout, the keys from
// stdin, the system clock.
//
// - stdout a terminal: the grid through ncurses (TerminalDisplay). stdout not a terminal
//   (or one without cursor addressing): nothing goes to a terminal, and at the end the
//   last screen is written to stdout as text. That text, without its blank rows at the
//   end, is written too when the keys are redirected while the screen is a terminal,
//   once the terminal is given back, so that the end of a scripted run stays readable.
// - stdin a terminal: its bytes go through KeyDecoder, in raw mode (Ctrl-C is a key).
//   Otherwise each byte is one key, read one at a time, so that a program taking over
//   gets the rest of the input.
// - The end of input, or a read error, ends the keys: poll throws InputEnded once the
//   keys already read are taken.
// - A terminal smaller than the screen shows a notice, and keys wait until it grows.
// - interactive() needs the keys from a terminal and the grid on one.
// - The hand-over runs `path` with argv[0] = path and this program's other arguments.
class TerminalConsole final : public Console {
public:
    TerminalConsole(int argc, char** argv);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    TextScreen& screen() override { return screen_; }
    GameClock& clock() override { return clock_; }
    ChanceSource& chance() override { return chance_; }

    KeyPress poll() override;
    void pause() override;
    bool interactive() const override { return keysFromTerminal_ && display_ != nullptr; }
    [[noreturn]] void replaceProcess(const std::string& path) override;
    void awaitAcknowledgement(const std::function<void()>& onceAwaiting) override;
    EndingHold* endingHold() override { return &signals_; }

private:
    void present();
    void handleEvents();
    void readKeys();
    void dropWaitingKeys();
    void sleepFor(int milliseconds);
    void leaveTerminal();
    // Takes the terminal again, after a stop or a hand-over that failed.
    void enterTerminal();
    void makeKeysRaw();
    void armSignals();

    std::vector<char*> arguments_;
    TextScreen screen_;
    SystemClock clock_;
    ChanceSource chance_;
    TerminalSignals signals_;  // before the display: ncurses keeps handlers it finds
    std::unique_ptr<TerminalDisplay> display_;
    bool keysFromTerminal_ = false;
    bool rawKeys_ = false;  // stdin's modes changed here, without a display
    termios keyModes_{};
    KeyDecoder decoder_;
    std::deque<KeyPress> keys_;
    bool inputEnded_ = false;
};

}  // namespace tolvane
