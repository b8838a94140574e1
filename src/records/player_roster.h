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
};

// The roster file "brennox.ssi", kept in the driver's roster slot.
class PlayerRoster {
public:
    static constexpr const char* FileName = "brennox.ssi";
    static constexpr int RecordLength = 212;
    // The lookup reads the roster a quarter of a megabyte at a time.
    static constexpr std::int32_t LookupBlockRecords = (1 << 18) / RecordLength;
    static constexpr int NameWidth = 30;
    static FieldLayout layout();

    explicit PlayerRoster(RecordFile& slot) : file_(slot) {}

    void open();
    RosterMatch findPlayer(std::string_view typedName);
    PlayerRecord loadPlayer(std::int32_t record);
    std::int32_t addPlayer(std::string_view typedName, char level);
    void saveProgress(std::int32_t record, float score, const ProgressMap& map);
    void retirePlayer(std::int32_t record);
    void close();

    // For the teacher's tool, on a roster file open in the slot (by open or directly
    // with layout()). Each change reads the record and writes back only the bytes
    // that change.
    std::int32_t wholeRecords() const;  // an incomplete last record is left out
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
