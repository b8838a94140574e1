#pragma once

#include <string>
#include <string_view>

#include "console/event_sink.h"

namespace tolvane {

// What the game waits for, as its events name it.
enum class Awaited {
    Key,            // any key goes on
    Name,           // the name prompt
    Level,          // a new player's level choice
    Answer,         // an answer; F1 gives the problem up
    YesNo,          // another problem?
    Hall,           // the Hall of Fame, where F1 does nothing
    HallWithReset,  // the Hall of Fame, where F1 asks to reset it
    Reset,          // the question whether to reset the Hall of Fame
};

// How a try at a problem ended. No wait in the game runs out, so nothing ends a try
// by time.
enum class TryOutcome { Right, Wrong, Skipped };

// The game's events, each one ASCII line of at most 256 bytes (see the game's manual
// page): what the screens tell, put into the lines a reader splits at single spaces.
// Without a sink nothing is written.
class GameEvents {
public:
    static constexpr std::size_t MostBytes = 256;

    explicit GameEvents(EventSink* sink = nullptr) : sink_(sink) {}

    void waitFor(Awaited awaited);
    // One of the level choices, before the wait for it: its key and its label.
    void choice(char key, std::string_view label);
    // `name` as typed, in code page 437.
    void signedIn(char level, float score, std::string_view name);
    void problem(int number);
    void tried(int tryNumber, TryOutcome outcome, int points);
    void ranked(int rank);
    void hallReset(char level);
    void end();

    // The name as a line's last field: UTF-8, without control codes.
    static std::string nameField(std::string_view codes);

private:
    void send(std::string line);

    EventSink* sink_;
};

}  // namespace tolvane
