#pragma once

#include <string>

#include "console/console.h"
#include "game/screen_header.h"
#include "game/signed_in_player.h"
#include "records/hall_of_fame.h"

namespace tolvane {

// The level's Hall of Fame at the end of a game; returns on ESC.
class HallOfFameScreen {
public:
    HallOfFameScreen(Console& console, const ScreenHeader& header, HallOfFame& table)
        : console_(console), header_(header), table_(table) {}

    void run(const SignedInPlayer& player, bool allDone);

private:
    void enter(const SignedInPlayer& player, bool allDone);
    void drawRows();
    void highlightNewEntry(const SignedInPlayer& player);
    void writeRankMessage();
    // True when the scores were reset.
    bool askToReset(char level);

    Console& console_;
    const ScreenHeader& header_;
    HallOfFame& table_;
    int rank_ = 0;
    std::string entryDate_;
};

}  // namespace tolvane
