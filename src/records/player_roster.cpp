#include "records/player_roster.h"

#include <algorithm>
#include <cmath>

#include "records/record_lock.h"

namespace tolvane {

namespace {

constexpr int NameField = 1;
constexpr int ProgressField = 2;
constexpr int ScoreField = 3;
constexpr int LevelField = 4;
constexpr std::string_view RetiredMark = "-----";

char capitalOf(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

// The typed name, already folded, matches a stored name field that begins with it
// as whole words: the character after it must be a space. A name that fills the field
// was stored as its first 30 characters, so it matches the field whole.
bool matchesName(std::string_view field, std::string_view typed)
{
    const bool whole = typed.size() >= field.size();
    const std::size_t compared = whole ? field.size() : typed.size();
    for (std::size_t i = 0; i < compared; ++i)
        if (capitalOf(field[i]) != typed[i])
            return false;
    return whole || field[typed.size()] == ' ';
}

// One whole record's values, unchecked.
PlayerRecord playerOf(std::string_view bytes)
{
    const FieldLayout layout = PlayerRoster::layout();
    auto field = [&](int number) {
        return bytes.substr(std::size_t(layout.offset(number)), std::size_t(layout.width(number)));
    };
    return {std::string(field(NameField)), std::string(field(ProgressField)), decodeSingle(field(ScoreField)),
            field(LevelField).front()};
}

}  // namespace

FieldLayout PlayerRoster::layout()
{
    return {NameWidth, ProgressLength, ScoreFieldWidth, 1};
}

void PlayerRoster::open()
{
    file_.close();
    file_.open(FileName, RecordLength, layout());
}

// The roster as it is now, under a read lock, so that no record is seen half written.
RosterMatch PlayerRoster::findPlayer(std::string_view typedName)
{
    std::string typed = foldToCapitals(typedName);
    RosterMatch found;
    found.wholeField = typed.size() >= std::size_t(NameWidth);
    RecordLock lock(file_, RecordLock::Kind::Read);
    // The count may end in an incomplete record, which is never visited.
    const double whole = std::floor(double(file_.recordCount()));
    std::string block;
    for (double first = 1; first <= whole; first += LookupBlockRecords) {
        auto records = std::int32_t(std::min(double(LookupBlockRecords), whole - first + 1));
        file_.readRecords(std::int32_t(first), records, block);
        for (std::int32_t k = 0; k < records; ++k) {
            std::string_view name = std::string_view(block).substr(std::size_t(k) * RecordLength, NameWidth);
            if (!isRetired(name) && matchesName(name, typed)) {
                ++found.matches;
                found.last = std::int32_t(first) + k;
                found.player = playerOf(std::string_view(block).substr(std::size_t(k) * RecordLength, RecordLength));
            }
        }
    }
    return found;
}

PlayerRecord PlayerRoster::loadPlayer(std::int32_t record)
{
    file_.readRecord(record);
    return playerOf(file_.buffer());
}

// Two children may type the same new name at once: the one whose game writes second
// finds the first one's record and signs in to it. The record number is counted at
// the moment of writing, after the records other games have added.
Registration PlayerRoster::addPlayer(std::string_view typedName, char level)
{
    RecordLock lock(file_);
    RosterMatch found = findPlayer(typedName);
    if (found.ambiguous())
        return {};
    if (found.matches > 0)
        return {found.last, found.player, false};
    std::int32_t record = recordNumberOf(double(file_.recordCount()) + 1.0);
    file_.setField(NameField, typedName);
    file_.setField(ProgressField, std::string(ProgressLength, 'X'));
    file_.setField(ScoreField, encodeSingle(0));
    file_.setField(LevelField, std::string_view(&level, 1));
    file_.writeRecord(record);
    return {record, playerOf(file_.buffer()), true};
}

// Only the problem's mark and the score are written, and the name when the bank is
// done; a record that the player no longer holds is only read.
SaveResult PlayerRoster::saveProgress(const ProblemSave& save)
{
    RecordLock lock(file_, save.problem == 0 ? RecordLock::Kind::Read : RecordLock::Kind::Change);
    file_.readRecord(save.record);
    SaveResult result;
    result.stored = playerOf(file_.buffer());
    result.stillTheirs = result.stored.name == save.nameField && result.stored.level == save.level;
    if (!result.stillTheirs || save.problem == 0)
        return result;

    const std::string before = file_.buffer();
    ProgressMap& map = result.stored.progress;
    if (std::size_t at = std::size_t(save.problem - 1); at < map.size() && map[at] == 'X') {
        map[at] = 'D';
        result.stored.score += save.points;
        file_.setField(ProgressField, map);
        file_.setField(ScoreField, encodeSingle(result.stored.score));
        result.retired = double(doneCount(map)) == save.bankCount;
        if (result.retired)
            file_.setField(NameField, RetiredName);
    }
    file_.writeChanges(save.record, before);
    result.stored = playerOf(file_.buffer());
    return result;
}

void PlayerRoster::retirePlayer(std::int32_t record)
{
    changeRecord(record, [this] { file_.setField(NameField, RetiredName); });
}

std::int32_t PlayerRoster::wholeRecords() const
{
    return std::int32_t(file_.byteCount() / RecordLength);
}

void PlayerRoster::forEachRecord(std::int32_t count, const std::function<void(std::int32_t, const PlayerRecord&)>& visit)
{
    std::string block;
    for (long long first = 1; first <= count; first += LookupBlockRecords) {
        const auto records = std::int32_t(std::min<long long>(LookupBlockRecords, count - first + 1));
        {
            RecordLock lock(file_, RecordLock::Kind::Read);
            file_.readRecords(std::int32_t(first), records, block);
        }
        for (std::int32_t k = 0; k < records; ++k)
            visit(std::int32_t(first) + k, playerOf(std::string_view(block).substr(std::size_t(k) * RecordLength, RecordLength)));
    }
}

void PlayerRoster::renamePlayer(std::int32_t record, std::string_view name)
{
    changeRecord(record, [&] { file_.setField(NameField, name); });
}

void PlayerRoster::restartPlayer(std::int32_t record)
{
    changeRecord(record, [this] {
        file_.setField(ProgressField, std::string(ProgressLength, 'X'));
        file_.setField(ScoreField, encodeSingle(0));
    });
}

void PlayerRoster::movePlayer(std::int32_t record, char level)
{
    changeRecord(record, [&] {
        file_.setField(LevelField, std::string_view(&level, 1));
        file_.setField(ProgressField, std::string(ProgressLength, 'X'));
    });
}

// Only the changed bytes are written, so a field that the change leaves alone is
// never written at all.
void PlayerRoster::changeRecord(std::int32_t record, const std::function<void()>& change)
{
    RecordLock lock(file_);
    file_.readRecord(record);
    std::string before = file_.buffer();
    change();
    file_.writeChanges(record, before);
}

void PlayerRoster::close()
{
    file_.close();
}

int doneCount(std::string_view map)
{
    map = map.substr(0, ProgressLength);
    return int(std::count_if(map.begin(), map.end(), [](char c) { return c != 'X'; }));
}

bool isRetired(std::string_view nameField)
{
    return nameField.starts_with(RetiredMark);
}

bool answersTo(std::string_view nameField, std::string_view typedName)
{
    return !isRetired(nameField) && matchesName(nameField, foldToCapitals(typedName));
}

std::string foldToCapitals(std::string_view text)
{
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), capitalOf);
    return folded;
}

}  // namespace tolvane
