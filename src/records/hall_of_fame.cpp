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
    openLocked(file_, lock_, std::string(known->hallFile()), RecordLength, layout());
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

std::string HallOfFame::image() const
{
    const FieldLayout fields = layout();
    std::string table(std::size_t(Ranks * RecordLength), ' ');
    for (int rank = 1; rank <= Ranks; ++rank) {
        const FameEntry& entry = entries_[std::size_t(rank - 1)];
        std::string record(std::size_t(RecordLength), ' ');
        fields.put(record, NameField, entry.name);
        fields.put(record, ScoreField, encodeSingle(entry.score));
        fields.put(record, DateField, entry.date);
        table.replace(std::size_t((rank - 1) * RecordLength), std::size_t(RecordLength), record);
    }
    return table;
}

// The table goes to the file in one write. A file that this visit made and that a
// failed write leaves empty is taken away again, under the lock and before the
// program may end, so a full disk leaves the directory as the visit found it.
void HallOfFame::writeTable(const std::function<void()>& write)
{
    HeldEnding held(file_.endingHold());
    try {
        write();
    } catch (const RunTimeError&) {
        file_.removeIfUnwritten();
        throw;
    }
}

void HallOfFame::save()
{
    if (!file_.isOpen())
        return;
    const std::string table = image();
    writeTable([&] { file_.writeRecords(1, table); });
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

// A table that the file holds only part of is written whole, so that it is ten whole
// records afterwards, as save leaves it; otherwise only from its first to its last
// changed byte.
void HallOfFame::saveInPlace()
{
    if (file_.isOpen()) {
        const std::string table = image();
        std::string before;
        file_.readRecords(1, Ranks, before);
        if (file_.byteCount() < static_cast<long long>(table.size()))
            writeTable([&] { file_.writeRecords(1, table); });
        else
            writeTable([&] { file_.writeChanges(1, before, table); });
    }
    readAll();
}

void HallOfFame::close()
{
    lock_.reset();
    file_.close();
}

}  // namespace tolvane
