#include "records/hall_of_fame.h"

#include <algorithm>

#include "records/level.h"

namespace tolvane {

namespace {

constexpr int NameField = 1;
constexpr int ScoreField = 2;
constexpr int DateField = 3;
constexpr int NameWidth = 50;
constexpr int DateWidth = 10;

// What a record past the end of the file reads as.
FameEntry neverWritten()
{
    return {std::string(NameWidth, '\0'), 0.0f, std::string(DateWidth, '\0')};
}

// Whether an entry as read is a never-written or a reset one.
bool holdsNoOne(const FameEntry& entry)
{
    if (entry.score != 0)
        return false;
    const FameEntry never = neverWritten();
    if (entry.name == never.name && entry.date == never.date)
        return true;
    std::string resetName = HallOfFame::resetEntry().name;
    resetName.resize(std::size_t(NameWidth), ' ');
    return entry.name == resetName && entry.date == HallOfFame::resetEntry().date;
}

}  // namespace

FieldLayout HallOfFame::layout()
{
    return {NameWidth, ScoreFieldWidth, DateWidth};
}

FameEntry HallOfFame::resetEntry()
{
    return {std::string(25, '-'), 0.0f, std::string(DateWidth, '-')};
}

// A level code without a table (the roster's level byte is not checked) leaves the
// slot closed; the visit then shows an empty table and writes nothing.
void HallOfFame::openFile(char level)
{
    close();
    std::optional<Level> known = Level::ofCode(level);
    hasFile_ = known.has_value();
    if (!hasFile_)
        return;
    file_.open(std::string(known->hallFile()), RecordLength, layout());
    lock_.emplace(file_);
}

void HallOfFame::readAll()
{
    for (int rank = 1; rank <= Ranks; ++rank) {
        FameEntry& entry = entries_[std::size_t(rank - 1)];
        if (!file_.isOpen()) {
            entry = neverWritten();
            continue;
        }
        file_.readRecord(rank);
        entry.name = file_.fieldText(NameField);
        entry.score = decodeSingle(file_.fieldView(ScoreField));
        entry.date = file_.fieldText(DateField);
    }
}

void HallOfFame::load(char level)
{
    openFile(level);
    readAll();
}

int HallOfFame::rankOf(float total) const
{
    // A table that no file keeps cannot give a rank: nothing of it is ever stored.
    if (!hasFile_)
        return 0;
    // Equal totals go below the stored ones; a NaN on either side never ranks.
    for (int rank = 1; rank <= Ranks; ++rank)
        if (entries_[std::size_t(rank - 1)].score < total)
            return rank;
    return 0;
}

void HallOfFame::insertAt(int rank, std::string name, float total, std::string date)
{
    if (rank < 1 || rank > Ranks)
        return;
    auto at = entries_.begin() + (rank - 1);
    std::move_backward(at, entries_.end() - 1, entries_.end());
    *at = FameEntry{std::move(name), total, std::move(date)};
}

void HallOfFame::save()
{
    if (!file_.isOpen())
        return;
    for (int rank = 1; rank <= Ranks; ++rank) {
        const FameEntry& entry = entries_[std::size_t(rank - 1)];
        file_.setField(NameField, entry.name);
        file_.setField(ScoreField, encodeSingle(entry.score));
        file_.setField(DateField, entry.date);
        file_.writeRecord(rank);
    }
}

void HallOfFame::resetAll(char level)
{
    openFile(level);
    resetInPlace();
}

void HallOfFame::resetInPlace()
{
    entries_.fill(resetEntry());
    saveInPlace();
}

void HallOfFame::removeInPlace(int rank)
{
    if (rank < 1 || rank > Ranks)
        return;
    entries_ = withoutRank(std::move(entries_), rank);
    saveInPlace();
}

std::array<FameEntry, HallOfFame::Ranks> HallOfFame::withoutRank(std::array<FameEntry, Ranks> entries, int rank)
{
    if (rank < 1 || rank > Ranks)
        return entries;
    // The last place takes the kind of empty entry the table already ends in: a table
    // fills from the top, so a player there means it ends in none, and a reset entry
    // is what the screen's own reset leaves.
    FameEntry filler = holdsNoOne(entries.back()) ? entries.back() : resetEntry();
    auto at = entries.begin() + (rank - 1);
    std::move(at + 1, entries.end(), at);
    entries.back() = std::move(filler);
    return entries;
}

// A record that lies past the end of the file is written whole, so that the table
// stays ten whole records, as save leaves it.
void HallOfFame::saveInPlace()
{
    if (file_.isOpen()) {
        const long long length = file_.byteCount();
        for (int rank = 1; rank <= Ranks; ++rank) {
            file_.readRecord(rank);
            const std::string before = file_.buffer();
            const FameEntry& entry = entries_[std::size_t(rank - 1)];
            file_.setField(NameField, entry.name);
            file_.setField(ScoreField, encodeSingle(entry.score));
            file_.setField(DateField, entry.date);
            if (length < static_cast<long long>(rank) * RecordLength)
                file_.writeRecord(rank);
            else
                file_.writeChanges(rank, before);
        }
    }
    readAll();
}

void HallOfFame::close()
{
    lock_.reset();
    file_.close();
}

}  // namespace tolvane
