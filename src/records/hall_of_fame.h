#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "records/record_file.h"
#include "records/record_lock.h"

namespace tolvane {

struct FameEntry {
    std::string name;  // as read: 50 characters; as inserted: as given
    float score = 0;
    std::string date;  // as read: 10 characters
};

// One level's Hall of Fame table, in the driver's level file slot. The file is locked
// from load or resetAll to close, so that games ending at once in one directory each
// read, rank and rewrite the table whole; the screen waits for no key in between.
class HallOfFame {
public:
    static constexpr int Ranks = 10;
    static constexpr int RecordLength = 66;
    static FieldLayout layout();
    // What a reset writes: 25 hyphens (padded with blanks), score 0, 10 hyphens.
    static FameEntry resetEntry();
    // The entries with the one at `rank` taken out and those below it moved up, as
    // removeInPlace leaves them.
    static std::array<FameEntry, Ranks> withoutRank(std::array<FameEntry, Ranks> entries, int rank);

    explicit HallOfFame(RecordFile& slot) : file_(slot) {}

    void load(char level);
    int rankOf(float total) const;  // 1-10, or 0 for none
    void insertAt(int rank, std::string name, float total, std::string date);
    void save();
    void resetAll(char level);
    void close();

    // For the teacher's tool, on a table file open in the slot (directly, with
    // layout()), or none: readAll reads entries 1 to 10, never-written ones when the
    // slot is closed; resetInPlace writes the reset entries, and removeInPlace takes
    // out one entry and moves those below it up, each writing only the bytes that
    // change and reading the table back.
    void readAll();
    void resetInPlace();
    void removeInPlace(int rank);

    const FameEntry& entry(int rank) const { return entries_.at(rank - 1); }

private:
    void openFile(char level);
    void saveInPlace();
    // Entries 1 to 10 as the file's ten records.
    std::string image() const;
    void writeTable(const std::function<void()>& write);

    RecordFile& file_;
    std::optional<RecordLock> lock_;  // released before the file closes
    bool hasFile_ = true;              // false for a level code that has no table
    std::array<FameEntry, Ranks> entries_{};
};

}  // namespace tolvane
