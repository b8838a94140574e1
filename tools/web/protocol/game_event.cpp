/*
 * Turns the raw bytes of the game's events pipe into typed events. EventLines::take joins reads
 * into whole lines, holding an unfinished tail between calls; parseGameEvent takes one such line,
 * picks the event by its first word and passes the rest to that event's checks. The field helpers
 * return nothing on bad input, and one bad field drops the whole line. Free text, a name or a
 * label, is cleaned by shownText instead of refused. Only EventLines keeps state; parsing depends
 * on nothing but the line.
 */
#include "web/protocol/game_event.h"

#include <algorithm>
#include <array>

namespace tolvane {

namespace {

constexpr std::size_t MostWordLength = 16;

bool isSmallWord(std::string_view word)
{
    return !word.empty() && word.size() <= MostWordLength &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A whole number of at most `digits` digits, no sign.
template <class Number>
std::optional<Number> numberOf(std::string_view field, std::size_t digits)
{
    // The digit cap also keeps the sum below from overflowing: nine digits reach 999999999, which
    // fits 32 bits, and the 18 a score may have fit 64. Leading zeros count towards the cap.
    if (field.empty() || field.size() > digits) return std::nullopt;
    Number value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = Number(value * 10 + Number(c - '0'));
    }
    return value;
}

std::optional<std::uint32_t> smallNumber(std::string_view field)
{
    return numberOf<std::uint32_t>(field, 9);
}

// Checks the form only: any single digit passes, whether or not such a level exists.
std::optional<char> levelOf(std::string_view field)
{
    if (field.size() != 1) return std::nullopt;
    const char c = field.front();
    if ((c >= '0' && c <= '9') || c == '?') return c;
    return std::nullopt;
}

// The length of the UTF-8 sequence at `at`, 0 when none starts there (strictly: no
// overlong form, no surrogate, nothing above U+10FFFF).
std::size_t sequenceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    // Some first bytes narrow this range. E0 9F BF would be an overlong U+07FF, ED A0 80 the
    // surrogate U+D800, F0 8F BF BF an overlong U+FFFF, and F4 90 80 80 would be U+110000, past
    // the end of Unicode.
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        if (first == 0xe0) low = 0xa0;
        if (first == 0xed) high = 0x9f;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        if (first == 0xf0) low = 0x90;
        if (first == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a text cut off
    // inside a sequence.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

// A text to show a teacher: sound UTF-8 with no control code. A malformed byte becomes
// U+FFFD and control codes (C0, DEL, C1) are left out.
std::string shownText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceAt(text, at);
        if (length == 0) {
            shown += "\xef\xbf\xbd";
            // Steps one byte only, so that a sound character right after a broken sequence
            // survives: E2 82 41 gives two U+FFFD and then "A". The result can therefore be longer
            // than the input.
            ++at;
            continue;
        }
        const auto first = static_cast<unsigned char>(text[at]);
        // In UTF-8 the C1 codes are C2 80 to C2 9F; C2 A0, the no-break space, is kept.
        const bool control = (length == 1 && (first < 0x20 || first == 0x7f)) ||
                             (length == 2 && first == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0);
        if (!control) shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

// The first `count` fields split by single blanks, and the rest after them; none when
// the line has fewer fields or two blanks where a field should be.
template <std::size_t Count>
std::optional<std::pair<std::array<std::string_view, Count>, std::string_view>> fields(std::string_view line)
{
    // The views point into the line. With Count 1, "a Level one" gives "a" and the rest "Level
    // one"; with Count 3, "3 right 10" gives its three words and an empty rest.
    std::array<std::string_view, Count> got;
    for (std::size_t i = 0; i < Count; ++i) {
        const std::size_t blank = line.find(' ');
        got[i] = line.substr(0, blank);
        if (got[i].empty()) return std::nullopt;
        line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (blank == std::string_view::npos && i + 1 < Count) return std::nullopt;
    }
    return std::pair{got, line};
}

// The first word is the kind, held to its form but not to a list, so a later kind passes. "key
// f1=help more=2" gives kind "key" and f1 "help" and skips the last word. Two blanks in a row make
// an empty word, which drops the line; of several f1 fields the last one counts.
std::optional<GameEvent> waitEvent(std::string_view rest)
{
    WaitEvent wait;
    bool first = true;
    for (;;) {
        const std::size_t blank = rest.find(' ');
        const std::string_view word = rest.substr(0, blank);
        if (first) {
            if (!isSmallWord(word)) return std::nullopt;
            wait.kind = std::string(word);
            first = false;
        } else if (word.starts_with("f1=")) {
            if (!isSmallWord(word.substr(3))) return std::nullopt;
            wait.f1 = std::string(word.substr(3));
        } else if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 0x7f; })) {
            return std::nullopt;  // a later field, which this server passes by, is still printable
        }
        if (blank == std::string_view::npos) break;
        rest = rest.substr(blank + 1);
    }
    return wait;
}

std::optional<TryOutcome> outcomeOf(std::string_view word)
{
    if (word == "right") return TryOutcome::Right;
    if (word == "wrong") return TryOutcome::Wrong;
    if (word == "skipped") return TryOutcome::Skipped;
    if (word == "timeout") return TryOutcome::Timeout;
    return std::nullopt;
}

}  // namespace

std::optional<GameEvent> parseGameEvent(std::string_view line)
{
    // MaxLine counts the newline, which is already gone here, so 255 bytes is the longest line
    // taken, the same limit as in EventLines::take.
    if (line.size() >= EventLines::MaxLine) return std::nullopt;
    if (line == "end") return EndEvent{};
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest = line.substr(blank + 1);
    if (word == "wait") return waitEvent(rest);
    if (word == "choice") {
        const auto split = fields<1>(rest);
        if (!split || split->first[0].size() != 1 || split->second.empty()) return std::nullopt;
        const char key = split->first[0].front();
        const bool plain = (key >= '0' && key <= '9') || (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
        if (!plain) return std::nullopt;
        std::string label = shownText(split->second);
        // A label made only of control codes comes out of shownText empty, so this has to be
        // checked after the cleaning.
        if (label.empty()) return std::nullopt;
        return ChoiceEvent{std::string(1, key), std::move(label)};
    }
    if (word == "signin") {
        // The name is everything after the score, blanks and all: it may be one blank.
        const std::size_t levelEnd = rest.find(' ');
        if (levelEnd == std::string_view::npos) return std::nullopt;
        const std::size_t scoreEnd = rest.find(' ', levelEnd + 1);
        // The blank after the score is required even when the name is empty: "3 120" is refused,
        // while "3 120 " signs in an empty name.
        if (scoreEnd == std::string_view::npos) return std::nullopt;
        const auto level = levelOf(rest.substr(0, levelEnd));
        const auto score = numberOf<std::uint64_t>(rest.substr(levelEnd + 1, scoreEnd - levelEnd - 1), 18);
        if (!level || !score) return std::nullopt;
        return SignInEvent{*level, *score, shownText(rest.substr(scoreEnd + 1))};
    }
    if (word == "problem") {
        const auto number = smallNumber(rest);
        // Problems count from 1; GameStatus keeps 0 for "none on the screen yet".
        if (!number || *number == 0) return std::nullopt;
        return ProblemEvent{*number};
    }
    if (word == "try") {
        const auto split = fields<3>(rest);
        if (!split || !split->second.empty()) return std::nullopt;
        const auto number = smallNumber(split->first[0]);
        const auto outcome = outcomeOf(split->first[1]);
        const auto points = smallNumber(split->first[2]);
        if (!number || *number == 0 || !outcome || !points) return std::nullopt;
        return TryEvent{*number, *outcome, *points};
    }
    if (word == "rank") {
        const auto rank = smallNumber(rest);
        if (!rank) return std::nullopt;
        return RankEvent{*rank};
    }
    if (word == "reset") {
        const auto level = levelOf(rest);
        if (!level) return std::nullopt;
        return ResetEvent{*level};
    }
    return std::nullopt;
}

std::vector<std::string> EventLines::take(std::string_view bytes)
{
    // Reads may split a line anywhere: "pro" returns nothing, and "blem 4\nend" then returns
    // "problem 4" and keeps "end" for the next call.
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        if (!overlong_) {
            // The 1 stands for the newline: 255 bytes are kept, 256 are dropped. Checking before
            // appending bounds partial_ even if no newline ever comes.
            if (partial_.size() + piece.size() + 1 > MaxLine) {
                // Too long with its newline: dropped, up to the newline that ends it.
                overlong_ = true;
                partial_.clear();
            } else {
                partial_.append(piece);
            }
        }
        // No newline yet: a line still within the limit waits for its end.
        if (newline == std::string_view::npos) break;
        if (!overlong_ && !partial_.empty()) lines.push_back(std::move(partial_));
        // Also needed after the move above, which leaves partial_ valid but with unspecified
        // contents.
        partial_.clear();
        overlong_ = false;
        bytes.remove_prefix(newline + 1);
    }
    return lines;
}

}  // namespace tolvane
