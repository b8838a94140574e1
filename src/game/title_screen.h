#pragma once

#include "console/console.h"
#include "game/game_events.h"

namespace tolvane {

// The title box shown once at start; returns after a key with the screen cleared.
class TitleScreen {
public:
    TitleScreen(Console& console, GameEvents& events) : console_(console), events_(events) {}
    void run();

private:
    Console& console_;
    GameEvents& events_;
};

}  // namespace tolvane
