#include "game/hall_of_fame_screen.h"

namespace tolvane {

// Placeholder until the Hall of Fame screen lands.
void HallOfFameScreen::run(const SignedInPlayer&, bool)
{
    while (waitForKey(console_).firstCode() != 27) {
    }
}

}  // namespace tolvane
