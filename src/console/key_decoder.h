#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"

namespace tolvane {

// Turns the bytes a terminal sends for its keys into KeyPress values. It does no I/O:
// the caller feeds bytes with the time they arrived (any millisecond count that only
// grows) and calls advance() once decisionTime() has passed.
//
// What comes out:
// - Printable ASCII as itself; control bytes 1-26 and 28-31 as themselves (Ctrl with a
//   letter, Tab 9); NUL (Ctrl-@) as 0 and scan code 3, as on a PC.
// - CR as Enter (13). A lone LF is Enter too, since some terminals send it for Enter;
//   an LF within EscapeWaitMs after a CR is dropped, so CR LF is one Enter.
// - DEL (127) and BS (8) as Backspace (8).
// - ESC alone (no further byte within EscapeWaitMs) as 27; ESC ESC as 27 and then the
//   second ESC decided afresh.
// - CSI and SS3 sequences of the common terminals (xterm, VT220, linux console, rxvt,
//   screen, tmux) for the cursor keys, Home, End, PgUp, PgDn, Ins, Del, F1-F12 and
//   Shift-Tab as 0 and the PC scan code. Modifiers (as in ESC [1;5A) are ignored: a
//   modified key gives the plain key. The application keypad's digits, operators and
//   Enter (ESC O p ... ESC O y, ESC O M, ...) give their characters.
// - ESC followed within EscapeWaitMs by a letter or digit (Alt with that key) as 0 and
//   the PC's Alt scan code; ESC before any other key drops that key.
// - A multi-byte UTF-8 character whose glyph is one of code page 437's codes 128-255
//   gives that code (typing é gives 130). Other characters are dropped, and so are the
//   glyphs that code page 437 shows for its control codes, since as keys they would act
//   as Enter, ESC or Backspace.
// - Everything else is dropped without a key: sequences that are not keys (unknown CSI
//   or SS3 finals, mouse reports, string sequences such as OSC and DCS up to their
//   terminator), malformed UTF-8, and a sequence that stops arriving for SequenceWaitMs.
//   A byte that cannot belong to the sequence in progress ends that sequence (dropped)
//   and is decoded afresh, so a stray ESC never eats the keys typed after it.
class KeyDecoder {
public:
    static constexpr std::int64_t EscapeWaitMs = 30;
    static constexpr std::int64_t SequenceWaitMs = 500;

    // Adds a sequence the terminal says one of its keys sends (its terminfo entry). It
    // takes precedence over the built-in forms. Only sequences of two or more bytes
    // that begin with ESC are taken, so a terminal cannot take over a control key.
    void addSequence(std::string_view bytes, KeyPress key);

    std::vector<KeyPress> feed(std::string_view bytes, std::int64_t now);
    // Settles what waits for its decision time.
    std::vector<KeyPress> advance(std::int64_t now);
    // Settles everything at once, as at the end of input.
    std::vector<KeyPress> finish();
    // When advance() must be called for a waiting ESC or sequence to be settled.
    std::optional<std::int64_t> decisionTime() const;
    // Forgets any half-received sequence.
    void reset();

private:
    void take(std::uint8_t byte, std::vector<KeyPress>& out);
    void takeGround(std::uint8_t byte, std::vector<KeyPress>& out);
    void takeUtf8(std::uint8_t byte, std::vector<KeyPress>& out);
    void resolveEscape(std::vector<KeyPress>& out);
    void settle(std::vector<KeyPress>& out);
    void emit(std::optional<KeyPress> key, std::vector<KeyPress>& out);
    void refeed(std::string_view bytes, std::vector<KeyPress>& out);

    std::map<std::string, KeyPress, std::less<>> extras_;
    std::string escape_;  // an escape sequence in progress, from its ESC
    bool overflowed_ = false;
    std::string utf8_;  // a UTF-8 character in progress
    std::size_t utf8Length_ = 0;
    bool meta_ = false;  // an ESC before the next key: Alt with that key
    bool afterReturn_ = false;
    std::int64_t returnAt_ = 0;
    std::int64_t lastByteAt_ = 0;
    std::int64_t now_ = 0;
};

}  // namespace tolvane
