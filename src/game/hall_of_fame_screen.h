#pragma once

#include "console/console.h"
#include "game/screen_header.h"
#include "game/signed_in_player.h"
#include "records/record_file.h"

namespace tolvane {

// The level's Hall of Fame at the end of a game; returns on ESC.
class HallOfFameScreen {
public:
    HallOfFameScreen(Console& console, const ScreenHeader& header, RecordFile& levelSlot)
        : console_(console), header_(header), levelSlot_(levelSlot) {}

    void run(const SignedInPlayer& player, bool allDone);

private:
    Console& console_;
    const ScreenHeader& header_;
    RecordFile& levelSlot_;
};

}  // namespace tolvane
