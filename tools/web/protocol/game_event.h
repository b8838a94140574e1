#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvane {

// What the game says it is doing, one line an event on its events pipe. The pipe is
// outside bytes: every field is checked, and a line that is not one of these is no event.

// It now waits for `kind` (key, name, level, answer, yesno, hall, reset, or a later one);
// `f1` names what F1 does there, empty where it does nothing.
struct WaitEvent {
    std::string kind;
    std::string f1;
};

// One choice of the level choice that follows: the key that makes it and its label.
struct ChoiceEvent {
    std::string key;
    std::string label;
};

// A player signed in: the level's code ('3', '5', or '?' for none), the stored total and
// the name as typed, in UTF-8.
struct SignInEvent {
    char level = '?';
    std::uint64_t score = 0;
    std::string name;
};

struct ProblemEvent {
    std::uint32_t number = 0;
};

enum class TryOutcome { Right, Wrong, Skipped, Timeout };

struct TryEvent {
    std::uint32_t number = 0;  // from 1
    TryOutcome outcome = TryOutcome::Wrong;
    std::uint32_t points = 0;
};

struct RankEvent {
    std::uint32_t rank = 0;  // 0: it did not rank
};

// A child reset a level's Hall of Fame table.
struct ResetEvent {
    char level = '?';
};

struct EndEvent {};

using GameEvent =
    std::variant<WaitEvent, ChoiceEvent, SignInEvent, ProblemEvent, TryEvent, RankEvent, ResetEvent, EndEvent>;

// The event a line stands for (without its newline); none for anything else.
std::optional<GameEvent> parseGameEvent(std::string_view line);

// Cuts the pipe's bytes into lines, however the reads split them. A line longer than
// MaxLine with its newline is dropped whole, and what is kept of an unfinished line
// never passes MaxLine.
class EventLines {
public:
    static constexpr std::size_t MaxLine = 256;

    // The lines the bytes finish, each without its newline; empty lines are left out.
    std::vector<std::string> take(std::string_view bytes);

private:
    std::string partial_;
    bool overlong_ = false;  // the line being read is past MaxLine: dropped up to its newline
};

}  // namespace tolvane
