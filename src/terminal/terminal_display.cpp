#include "terminal/terminal_display.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/code_page.h"

// Functions rather than macros, so that names like clear() and erase() stay free.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace tolvane {

namespace {

constexpr int Rows = TextScreen::Rows;
constexpr int Columns = TextScreen::Columns;

// xterm-256 colours close to the DOS palette.
constexpr int FullColours[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};
// DOS numbers blue 1 and red 4; ANSI numbers red 1 and blue 4.
constexpr int AnsiColours[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Only the character type follows the user's locale: numbers stay in the C form. A
// locale that is not UTF-8 tells of a terminal that was told the same, so the game
// keeps to it rather than sending UTF-8 that would show as other characters.
bool takeUserLocale()
{
    if (std::setlocale(LC_CTYPE, "") != nullptr) return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // A UTF-8 locale that this system lacks still names a UTF-8 terminal.
    if (localeNameIsUtf8(requestedLocale([](const char* name) { return std::getenv(name); }))) {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (std::setlocale(LC_CTYPE, name) != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
                return true;
        }
    }
    std::setlocale(LC_CTYPE, "C");
    return false;
}

// Capabilities are sent with write(2), also from a signal handler, never through
// tputs: their padding is taken out rather than left to show as text.
std::string capability(const char* name)
{
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

SCREEN* asScreen(void* screen) { return static_cast<SCREEN*>(screen); }

}  // namespace

std::string withoutPadding(std::string_view text)
{
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 2, "$<") == 0) {
            // $<digits[.digit][*][/]>: anything else is text.
            std::size_t end = at + 2;
            const std::size_t digits = end;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
                ++end;
            const bool number = end > digits;
            while (end < text.size() && (text[end] == '*' || text[end] == '/'))
                ++end;
            if (number && end < text.size() && text[end] == '>') {
                at = end + 1;
                continue;
            }
        }
        kept.push_back(text[at++]);
    }
    return kept;
}

std::string requestedLocale(const std::function<const char*(const char*)>& environment)
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = environment(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

bool localeNameIsUtf8(std::string_view name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string codeset;
    for (char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
        if (c != '-') codeset += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return codeset == "utf8";
}

int terminalColour(int dosColour, ColourDepth depth)
{
    switch (depth) {
    case ColourDepth::Full: return FullColours[dosColour & 15];
    case ColourDepth::Sixteen: return AnsiColours[dosColour & 7] + (dosColour & 8);
    case ColourDepth::Eight: return AnsiColours[dosColour & 7];
    case ColourDepth::None: break;
    }
    return -1;
}

namespace {

// Words greedily into lines of at most `width`; a word longer than that is cut.
void wrapWords(const std::string& text, std::size_t width, std::vector<std::string>& lines)
{
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > width) {
            if (!line.empty()) lines.push_back(std::exchange(line, {}));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= width) {
            line += ' ' + word;
        } else {
            lines.push_back(std::exchange(line, word));
        }
    }
    if (!line.empty()) lines.push_back(line);
}

}  // namespace

std::vector<std::string> tooSmallNotice(int rows, int columns)
{
    std::vector<std::string> lines;
    if (rows <= 0 || columns <= 0) return lines;
    // Whole phrases where they fit, so that no line breaks one in two.
    const std::string phrases[] = {
        "Tolvane needs a terminal of " + std::to_string(Columns) + " x " + std::to_string(Rows) + ";",
        "this one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".",
        "Please make it larger.",
    };
    const auto width = std::size_t(columns);
    std::string line;
    for (const std::string& phrase : phrases) {
        if (!line.empty() && line.size() + 1 + phrase.size() <= width) {
            line += ' ' + phrase;
            continue;
        }
        if (!line.empty()) lines.push_back(std::exchange(line, {}));
        if (phrase.size() <= width) {
            line = phrase;
        } else {
            wrapWords(phrase, width, lines);
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > std::size_t(rows)) lines.resize(std::size_t(rows));
    return lines;
}

std::unique_ptr<TerminalDisplay> TerminalDisplay::open()
{
    std::unique_ptr<TerminalDisplay> display(new TerminalDisplay);
    display->fd_ = fileno(stdout);
    if (tcgetattr(display->fd_, &display->shellModes_) != 0) return nullptr;
    display->utf8_ = takeUserLocale();
    // A TERM this system does not describe is most likely a terminal that speaks xterm.
    SCREEN* screen = nullptr;
    for (const char* name : {static_cast<const char*>(nullptr), "xterm-256color", "xterm"}) {
        if ((screen = newterm(name, stdout, stdin)) != nullptr) break;
    }
    if (screen == nullptr) return nullptr;
    display->screen_ = screen;
    set_term(screen);
    if (capability("cup").empty()) return nullptr;  // no cursor addressing: no grid
    raw();  // Ctrl-C, Ctrl-Z and Ctrl-\ are keys
    noecho();
    nonl();
    // Keys are read by the caller; a frame is never cut short because keys wait.
    typeahead(-1);
    curs_set(0);
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    display->setUpColours();
    display->resetBytes_ = "\x18" + capability("sgr0") + capability("op") + capability("cnorm");
    const std::string leave = capability("rmcup");
    display->resetBytes_ += leave.empty() ? std::string("\r\n") : leave;
    display->resized();
    return display;
}

TerminalDisplay::~TerminalDisplay()
{
    if (!suspended_) endwin();
    delscreen(asScreen(screen_));
}

void TerminalDisplay::setUpColours()
{
    depth_ = ColourDepth::None;
    if (!has_colors() || start_color() != OK) return;
    ColourDepth depth = COLORS >= 256  ? ColourDepth::Full
                        : COLORS >= 16 ? ColourDepth::Sixteen
                        : COLORS >= 8  ? ColourDepth::Eight
                                       : ColourDepth::None;
    if (depth == ColourDepth::None) return;
    if (depth != ColourDepth::Eight && COLOR_PAIRS < 16 * 8 + 1) depth = ColourDepth::Eight;
    const int foregrounds = depth == ColourDepth::Eight ? 8 : 16;
    if (COLOR_PAIRS >= foregrounds * 8 + 1) {
        use_default_colors();  // outside the grid the terminal keeps its own colours
        pairBase_ = 1;
    } else if (COLOR_PAIRS >= 64) {
        pairBase_ = 0;  // pair 0 is white on black, the one pair that cannot be set
    } else {
        return;
    }
    depth_ = depth;
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
        for (int background = 0; background < 8; ++background) {
            const int pair = pairOf(foreground, background);
            if (pair != 0)
                init_pair(short(pair), short(terminalColour(foreground, depth)),
                          short(terminalColour(background, depth)));
        }
    }
}

int TerminalDisplay::pairOf(int foreground, int background) const
{
    if (depth_ == ColourDepth::Eight) foreground &= 7;
    const int index = foreground * 8 + (background & 7);
    if (pairBase_ == 1) return 1 + index;
    constexpr int LightGreyOnBlack = 7 * 8;
    return index == 0 ? LightGreyOnBlack : index == LightGreyOnBlack ? 0 : index;
}

void TerminalDisplay::putCell(int row, int column, const Cell& cell)
{
    wchar_t text[2] = {L' ', L'\0'};
    attr_t attributes = cell.blink ? A_BLINK : A_NORMAL;
    if (!showsBlank(cell.code)) {
        if (utf8_) {
            text[0] = wchar_t(glyphOf(cell.code));
        } else if (const PlainGlyph plain = plainGlyphOf(cell.code); plain.lineDrawing) {
            // ncurses gives the terminal's own glyph, or its ASCII stand-in where the
            // terminal's acsc has none.
            const chtype drawn = NCURSES_ACS(plain.letter);
            text[0] = wchar_t(drawn & A_CHARTEXT);
            attributes |= drawn & A_ALTCHARSET;
        } else {
            text[0] = wchar_t(plain.letter);
        }
    }
    if (cell.foreground >= 8 && depth_ != ColourDepth::Sixteen && depth_ != ColourDepth::Full)
        attributes |= A_BOLD;
    // Without colours a light grey or white background shows as reverse video, so that
    // the input fields (1 on 7) stand out as they do in colour.
    if (depth_ == ColourDepth::None && (cell.background & 7) == 7)
        attributes |= A_REVERSE;
    const int pair = depth_ == ColourDepth::None ? 0 : pairOf(cell.foreground, cell.background);
    cchar_t character;
    setcchar(&character, text, attributes, short(pair), nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &character);
}

void TerminalDisplay::show(const TextScreen& screen)
{
    if (suspended_ || tooSmall_) return;
    if (complete_ && screen.version() == shownVersion_) return;
    bool changed = false;
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 1; column <= Columns; ++column) {
            const Cell& cell = screen.cell(row, column);
            Cell& shown = shown_[std::size_t((row - 1) * Columns + column - 1)];
            if (complete_ && cell == shown) continue;
            putCell(row, column, cell);
            shown = cell;
            changed = true;
        }
    }
    complete_ = true;
    shownVersion_ = screen.version();
    if (changed) {
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void TerminalDisplay::beep(int count)
{
    if (suspended_) return;
    for (int i = 0; i < std::min(count, 3); ++i)
        ::beep();
}

void TerminalDisplay::resized()
{
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    tooSmall_ = LINES < Rows || COLS < Columns;
    complete_ = false;
    // ncurses sends the cursor's mode only when it changes, so a terminal that comes in
    // afterwards (a page reloaded on the same game) would show its own at the last cell.
    curs_set(1);
    curs_set(0);
    werase(stdscr);
    clearok(curscr, TRUE);
    if (tooSmall_) drawNotice();
}

void TerminalDisplay::drawNotice()
{
    const std::vector<std::string> lines = tooSmallNotice(LINES, COLS);
    const int top = (LINES - int(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int left = (COLS - int(lines[i].size())) / 2;
        mvwaddnstr(stdscr, top + int(i), left, lines[i].c_str(), int(lines[i].size()));
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalDisplay::suspend()
{
    if (suspended_) return;
    endwin();
    suspended_ = true;
}

void TerminalDisplay::resume()
{
    // After a stop the signal handler gave the terminal back behind ncurses' back.
    if (!suspended_) endwin();
    suspended_ = false;
    doupdate();  // takes the terminal again: its modes, the alternate screen, no cursor
    resized();
}

std::vector<std::pair<std::string, KeyPress>> TerminalDisplay::keySequences() const
{
    struct Named {
        const char* name;
        KeyPress key;
    };
    std::vector<Named> names = {
        {"khome", KeyPress::scan(ScanCode::Home)},    {"kend", KeyPress::scan(ScanCode::End)},
        {"kcuu1", KeyPress::scan(ScanCode::Up)},      {"kcud1", KeyPress::scan(ScanCode::Down)},
        {"kcub1", KeyPress::scan(ScanCode::Left)},    {"kcuf1", KeyPress::scan(ScanCode::Right)},
        {"kpp", KeyPress::scan(ScanCode::PageUp)},    {"knp", KeyPress::scan(ScanCode::PageDown)},
        {"kich1", KeyPress::scan(ScanCode::Insert)},  {"kdch1", KeyPress::scan(ScanCode::Delete)},
        {"kcbt", KeyPress::scan(ScanCode::ShiftTab)}, {"kent", KeyPress::character(13)},
    };
    static const char* const FunctionKeys[] = {"kf1", "kf2", "kf3", "kf4", "kf5", "kf6",
                                               "kf7", "kf8", "kf9", "kf10", "kf11", "kf12"};
    for (int n = 0; n < 12; ++n)
        names.push_back({FunctionKeys[n], KeyPress::scan(functionKeyScan(n + 1))});
    std::vector<std::pair<std::string, KeyPress>> sequences;
    for (const Named& named : names) {
        if (std::string bytes = capability(named.name); !bytes.empty())
            sequences.emplace_back(std::move(bytes), named.key);
    }
    return sequences;
}

}  // namespace tolvane
