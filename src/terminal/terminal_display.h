#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/text_screen.h"

namespace tolvane {

// A terminfo string without its padding ($<5>, $<2*/>), which only tputs would act on.
std::string withoutPadding(std::string_view text);

// The locale the environment asks for the character type: LC_ALL, else LC_CTYPE, else
// LANG, the first that is set and not empty; "" for none.
std::string requestedLocale(const std::function<const char*(const char*)>& environment);
// Whether a locale name such as "en_GB.UTF-8" or "de_DE.utf8@euro" names UTF-8.
bool localeNameIsUtf8(std::string_view name);

// How many colours a terminal shows.
enum class ColourDepth { None, Eight, Sixteen, Full };

// The terminal's colour for a DOS colour (foreground 0-15, background 0-7). With eight
// colours the bright foregrounds take the colour of their dark half and bold.
int terminalColour(int dosColour, ColourDepth depth);

// The lines of the notice shown while the terminal is smaller than the screen, each
// no longer than `columns`.
std::vector<std::string> tooSmallNotice(int rows, int columns);

// The grid shown on the terminal of stdout through ncurses, top left. It sends only the
// cells that changed since the last frame it sent.
class TerminalDisplay {
public:
    // Takes the terminal over; nullptr when it cannot be driven: its modes cannot be
    // read, no description of it (nor of xterm) is found, or it has no cursor addressing.
    static std::unique_ptr<TerminalDisplay> open();
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void show(const TextScreen& screen);
    void beep(int count);
    // Takes the new size after SIGWINCH and draws everything again, the cursor's
    // hiding too: a terminal that asks for the whole screen may be a new one.
    void resized();
    bool tooSmall() const { return tooSmall_; }

    // Gives the terminal back as it was, or takes it again, drawing everything anew.
    void suspend();
    void resume();

    int fd() const { return fd_; }
    const termios& shellModes() const { return shellModes_; }
    // What gives the terminal back when there is no time for more: attributes off,
    // cursor shown, the alternate screen left.
    const std::string& resetBytes() const { return resetBytes_; }
    // The key sequences the terminal's description names.
    std::vector<std::pair<std::string, KeyPress>> keySequences() const;

private:
    TerminalDisplay() = default;
    void setUpColours();
    int pairOf(int foreground, int background) const;
    void putCell(int row, int column, const Cell& cell);
    void drawNotice();

    void* screen_ = nullptr;  // ncurses' SCREEN
    int fd_ = 1;
    termios shellModes_{};
    std::string resetBytes_;
    bool utf8_ = true;
    ColourDepth depth_ = ColourDepth::None;
    int pairBase_ = 1;
    bool tooSmall_ = false;
    bool suspended_ = false;
    bool complete_ = false;  // shown_ holds what the terminal shows
    std::uint64_t shownVersion_ = 0;
    std::array<Cell, TextScreen::Rows * TextScreen::Columns> shown_{};
};

}  // namespace tolvane
