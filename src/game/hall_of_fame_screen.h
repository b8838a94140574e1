#pragma once

#include <string>

#include "console/console.h"
#include "game/game_events.h"
#include "game/hall_reset_setting.h"
#include "game/screen_header.h"
#include "game/signed_in_player.h"
#include "records/hall_of_fame.h"

namespace tolvane {

// The level's Hall of Fame at the end of a game; returns on ESC.
class HallOfFameScreen {
public:
    HallOfFameScreen(Console& console, GameEvents& events, const ScreenHeader& header, HallOfFame& table,
                     const HallResetSetting& resetting)
        : console_(console), events_(events), header_(header), table_(table), resetting_(resetting) {}

    void run(const SignedInPlayer& player, bool allDone);

private:
    void enter(const SignedInPlayer& player, bool allDone);
    void drawRows();
    void highlightNewEntry(const SignedInPlayer& player);
    void writeRankMessage();
    // True when the scores were reset.
    bool askToReset(char level);
    void drawEscRow(bool mayReset);

    Console& console_;
    GameEvents& events_;
    const ScreenHeader& header_;
    HallOfFame& table_;
    const HallResetSetting& resetting_;
    int rank_ = 0;
    std::string entryDate_;
};

}  // namespace tolvane
