#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "records/level.h"

namespace tolvane {

// A child whose done marks stand on a level's bank.
struct MarkedPlayer {
    std::int32_t record = 0;  // from 1
    std::string name;         // as the screen shows it, in UTF-8, without trailing blanks
    int done = 0;             // "D" marks among all 175

    bool operator==(const MarkedPlayer&) const = default;
};

// The playing records of a level in a play directory that hold done marks: first how
// many there are (0 when there is no roster), then each one in record order. The roster
// is read twice under one read lock of the game's, so the count and the list agree, and
// a block at a time, so no roster's size sets the memory. A roster that cannot be read
// raises FileTrouble.
void forEachMarkedPlayer(const std::filesystem::path& directory, Level level,
                         const std::function<void(std::size_t)>& counted,
                         const std::function<void(const MarkedPlayer&)>& visit);

// One word for a POSIX shell that stands for exactly `text`, quoted only where it needs
// to be, so that a command shown with it can be pasted as it is.
std::string shellWord(std::string_view text);

}  // namespace tolvane
