#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/file_trouble.h"
#include "records/hall_of_fame.h"
#include "records/level.h"
#include "records/player_roster.h"
#include "sources/bank_image.h"

namespace tolvane {

struct RosterRow {
    std::int32_t number = 0;  // from 1
    PlayerRecord record;
};

// One level's bank in the play directory, when there is one.
struct LevelBank {
    Level level = Level::all()[0];
    std::optional<BankImage> image;  // none when the file is missing

    // Whole problems, when the bank is there.
    std::optional<int> problems() const;
};

// One level's Hall of Fame as the screen ranks it: entry n is rank n.
struct LevelHall {
    Level level = Level::all()[0];
    std::array<FameEntry, HallOfFame::Ranks> entries{};
};

// Everything the reports show of a play directory, read without changing or
// making a file: a missing roster is an empty class, a missing bank or table none.
// The roster's records are not held: forEachRow reads them afresh, a block at a time,
// so a report takes little memory whatever the roster's size.
struct ClassRecords {
    std::filesystem::path directory;
    std::filesystem::path shownAs = {};  // the directory as a report names it; empty: directory
    std::int32_t rosterRecords = 0;  // the roster's whole records when it was loaded
    std::array<LevelBank, 2> banks;
    std::array<LevelHall, 2> halls;
    std::string madeAt;  // when the report is made, as it states it; empty: not stated
    LockWaiting lockWaiting = {};  // how forEachRow waits for the roster's lock
};

// Every one of the roster's first rosterRecords records, in record order; raises
// FileTrouble when the roster cannot be read.
void forEachRow(const ClassRecords& records, const std::function<void(const RosterRow&)>& visit);

// The whole problems of a stored level code's bank; none for a missing bank or a code
// that is no level's.
std::optional<int> problemsFor(const std::array<LevelBank, 2>& banks, char level);

// A record file that cannot be read raises FileTrouble.
ClassRecords loadClass(const std::filesystem::path& directory, const LockWaiting& waiting = {});
LevelBank loadBank(const std::filesystem::path& directory, Level level);
LevelHall loadHall(const std::filesystem::path& directory, Level level, const LockWaiting& waiting = {});

// The marks that count as done for a player of a bank with this many problems:
// "D" among the first `problems` marks, or among all 175 when the count is unknown.
int doneIn(std::string_view progress, std::optional<int> problems);

// Whether an entry holds a player: neither never written nor a reset entry.
bool holdsPlayer(const FameEntry& entry);

}  // namespace tolvane
