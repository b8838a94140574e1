#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "records/record_file.h"

namespace tolvane {

inline constexpr int ProgressLength = 175;
using ProgressMap = std::string;  // 175 characters: 'X' open, 'D' done

struct PlayerRecord {
    std::string name;      // 30 characters, padding included
    ProgressMap progress;  // 175 characters
    float score = 0;
    char level = ' ';
};

struct RosterMatch {
    int matches = 0;
    std::int32_t last = 0;  // record number of the last match, 0 for none
    // A name as long as the field matched on the whole field: several matches are then
    // one player's registrations, and the last is the player's own.
    bool wholeField = false;
    PlayerRecord player;  // the last match, as the lookup read it

    // Several players answer to the name, and none of them can be told by it.
    bool ambiguous() const { return matches > 1 && !wholeField; }
};

// What a registration came to: the record the player signs in to, new or the one that
// answers to the name by the time it writes.
struct Registration {
    std::int32_t record = 0;  // 0: several records answer to the name by now
    PlayerRecord player;      // as stored
    bool added = false;       // whether the record is a new one
};

// One problem's save into the record as it is at that moment. The record must still be
// the player's: the name and level it had at sign-in.
struct ProblemSave {
    std::int32_t record = 0;
    std::string_view nameField;  // 30 characters, as stored at sign-in
    char level = ' ';
    std::int32_t problem = 0;  // marked done; 0 for none: the record is only read back
    float points = 0;          // added, unless the record marks the problem done already
    // The record is retired when this save's mark makes its done count equal this:
    // the player has done the whole bank.
    double bankCount = 0;
};

struct SaveResult {
    bool stillTheirs = false;  // false: retired, renamed or moved since; nothing written
    bool retired = false;      // this save finished the bank and retired the record
    PlayerRecord stored;       // the record as stored afterwards
};

// The roster file "brennox.ssi", kept in the driver's roster slot.
class PlayerRoster {
public:
    static constexpr const char* FileName = "brennox.ssi";
    static constexpr int RecordLength = 212;
    // The lookup reads the roster a quarter of a megabyte at a time.
    static constexpr std::int32_t LookupBlockRecords = (1 << 18) / RecordLength;
    static constexpr int NameWidth = 30;
    // The name field a retirement writes (padded with blanks), which no lookup matches.
    static constexpr std::string_view RetiredName = "----------";
    static FieldLayout layout();

    explicit PlayerRoster(RecordFile& slot) : file_(slot) {}

    void open();
    RosterMatch findPlayer(std::string_view typedName);
    PlayerRecord loadPlayer(std::int32_t record);
    // Looks the name up again under the lock, as other games may have registered it
    // since the name was typed, and adds a record only when none answers to it.
    Registration addPlayer(std::string_view typedName, char level);
    // Changes only what the problem changed, under the lock, so that what others wrote
    // to the record meanwhile (a teacher's reset, another game's problems) stays.
    SaveResult saveProgress(const ProblemSave& save);
    void retirePlayer(std::int32_t record);
    void close();

    // For the teacher's tool, on a roster file open in the slot (by open or directly
    // with layout()). Each change reads the record and writes back only the bytes
    // that change.
    std::int32_t wholeRecords() const;  // an incomplete last record is left out
    // Records 1 to `count` in order, a block of LookupBlockRecords at a time, each
    // block read under a read lock: memory stays one block's, whatever the roster's size.
    void forEachRecord(std::int32_t count, const std::function<void(std::int32_t, const PlayerRecord&)>& visit);
    void renamePlayer(std::int32_t record, std::string_view name);
    void restartPlayer(std::int32_t record);  // progress all "X", score 0
    void movePlayer(std::int32_t record, char level);  // the level, progress all "X"

private:
    void changeRecord(std::int32_t record, const std::function<void()>& change);

    RecordFile& file_;
};

int doneCount(std::string_view map);
// Whether a record with this name field is retired, which every lookup passes over.
bool isRetired(std::string_view nameField);
// Whether findPlayer counts a record with this name field as a match for the typed name.
bool answersTo(std::string_view nameField, std::string_view typedName);
std::string foldToCapitals(std::string_view text);

}  // namespace tolvane
