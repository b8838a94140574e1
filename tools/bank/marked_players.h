#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/level.h"

namespace tolvane {

// A child whose done marks stand on a level's bank.
struct MarkedPlayer {
    std::int32_t record = 0;  // from 1
    std::string name;         // as the screen shows it, in UTF-8, without trailing blanks
    int done = 0;             // "D" marks among all 175

    bool operator==(const MarkedPlayer&) const = default;
};

// The playing records of a level in a play directory that hold done marks, in record
// order, read under the game's lock; none when there is no roster. A roster that cannot
// be read raises FileTrouble.
std::vector<MarkedPlayer> markedPlayers(const std::filesystem::path& directory, Level level);

// One word for a POSIX shell that stands for exactly `text`, quoted only where it needs
// to be, so that a command shown with it can be pasted as it is.
std::string shellWord(std::string_view text);

}  // namespace tolvane
