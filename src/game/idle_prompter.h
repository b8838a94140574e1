#pragma once

#include <string>
#include <utility>

#include "console/game_clock.h"
#include "console/text_screen.h"

namespace tolvane {

// The teasing messages while an answer is awaited. Time is counted in changes of the
// clock's seconds digits, not in elapsed time, so the first message can come up to a
// second early.
class IdlePrompter {
public:
    IdlePrompter(TextScreen& screen, const GameClock& clock, std::string playerName)
        : screen_(screen), clock_(clock), playerName_(std::move(playerName)) {}

    // Called each time the answer prompt is drawn.
    void restart();
    // Called on every pass of the answer wait.
    void poll();

    int idleCount() const { return idleCount_; }

private:
    std::string secondsNow() const;
    void show(int threshold);

    TextScreen& screen_;
    const GameClock& clock_;
    std::string playerName_;
    int idleCount_ = 0;
    bool shown_ = false;
    std::string lastSeconds_;
};

}  // namespace tolvane
