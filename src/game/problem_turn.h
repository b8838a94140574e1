#pragma once

#include <string>

#include "console/console.h"
#include "game/screen_header.h"
#include "game/signed_in_player.h"
#include "records/player_roster.h"
#include "records/record_file.h"

namespace tolvane {

// One problem, from the draw to the question whether to go on.
class ProblemTurn {
public:
    ProblemTurn(Console& console, const ScreenHeader& header, PlayerRoster& roster, RecordFile& levelSlot)
        : console_(console), header_(header), roster_(roster), levelSlot_(levelSlot) {}

    GameState run(SignedInPlayer& player, bool& allDone);

private:
    Console& console_;
    const ScreenHeader& header_;
    PlayerRoster& roster_;
    RecordFile& levelSlot_;
};

}  // namespace tolvane
