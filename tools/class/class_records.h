#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/hall_of_fame.h"
#include "records/player_roster.h"
#include "sources/bank_image.h"

namespace tolvane {

// The two levels, as their codes.
inline constexpr std::array<char, 2> LevelCodes = {'3', '5'};

struct RosterRow {
    std::int32_t number = 0;  // from 1
    PlayerRecord record;
};

// One level's bank in the play directory, when there is one.
struct LevelBank {
    char level = '3';
    std::optional<BankImage> image;  // none when the file is missing

    // Whole problems, when the bank is there.
    std::optional<int> problems() const;
};

// One level's Hall of Fame as the screen ranks it: entry n is rank n.
struct LevelHall {
    char level = '3';
    std::array<FameEntry, HallOfFame::Ranks> entries{};
};

// Everything the reports show of a play directory, read without changing or
// making a file: a missing roster is an empty class, a missing bank or table none.
struct ClassRecords {
    std::filesystem::path directory;
    std::vector<RosterRow> rows;  // every whole roster record, in record order
    std::array<LevelBank, 2> banks;
    std::array<LevelHall, 2> halls;
};

// The whole problems of a level's bank; none for a missing bank or a level without one.
std::optional<int> problemsFor(const std::array<LevelBank, 2>& banks, char level);

// A record file that cannot be read or written, named in the message.
class FileTrouble : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record file that cannot be read raises FileTrouble.
ClassRecords loadClass(const std::filesystem::path& directory);
LevelBank loadBank(const std::filesystem::path& directory, char level);
LevelHall loadHall(const std::filesystem::path& directory, char level);

// The marks that count as done for a player of a bank with this many problems:
// "D" among the first `problems` marks, or among all 175 when the count is unknown.
int doneIn(std::string_view progress, std::optional<int> problems);

// Whether an entry holds a player: neither never written nor a reset entry.
bool holdsPlayer(const FameEntry& entry);

}  // namespace tolvane
