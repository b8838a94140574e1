#pragma once

#include <cstdint>
#include <string>

#include "records/level.h"
#include "records/player_roster.h"

namespace tolvane {

// The player of the current game, filled by the sign-in.
struct SignedInPlayer {
    std::string name;  // as typed at this sign-in
    std::int32_t record = 0;
    char level = Level::all()[0].code();  // as stored: a damaged record's byte stays
    float score = 0;
    int done = 0;
    ProgressMap progress = ProgressMap(ProgressLength, 'X');
    // The record's name field at sign-in: a save goes only into a record that still
    // holds it (and the level), not into one renamed or retired since.
    std::string storedName = {};
};

}  // namespace tolvane
