/*
 * Reads a play directory into memory for the reports and holds the counting rules they share.
 * loadClass takes the roster's record count, then each level's bank and Hall of Fame; the roster's
 * own records stay on disk, and forEachRow opens the file again on each call to pass them on one
 * by one. Failures of the record layer leave here as FileTrouble with the file's path, while a
 * missing bank or roster gives an empty result.
 */
#include "class/class_records.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "class/record_text.h"
#include "records/record_directory.h"
#include "records/record_file.h"
#include "records/record_lock.h"

namespace tolvane {

std::optional<int> LevelBank::problems() const
{
    if (!image)
        return std::nullopt;
    // Clamped before it is narrowed, so a count above int's range gives the largest int and not a
    // negative number.
    return int(std::min<long long>(wholeRecords(*image), std::numeric_limits<int>::max()));
}

std::optional<int> problemsFor(const std::array<LevelBank, 2>& banks, char level)
{
    for (const LevelBank& bank : banks)
        if (bank.level.code() == level)
            return bank.problems();
    return std::nullopt;
}

namespace {

[[noreturn]] void troubleWith(const std::filesystem::path& path, const std::string& message)
{
    throw FileTrouble("cannot read " + path.string() + ": " + message);
}

}  // namespace

LevelBank loadBank(const std::filesystem::path& directory, Level level)
{
    LevelBank bank{level, std::nullopt};
    std::filesystem::path path = directory / level.bankFile();
    try {
        RecordDirectory folder(directory.string());
        // Only the problems a player can have marks for: a bank of any size takes
        // little memory.
        bank.image = readBankFile(std::string(level.bankFile()), &folder, ProblemBank::MaxProblems + 1);
    } catch (const std::system_error& e) {
        // Only a not-found error leaves bank.image empty, which later shows as an unknown problem
        // count; any other system error is raised.
        if (e.code() != std::errc::no_such_file_or_directory)
            troubleWith(path, e.code().message());
    } catch (const RunTimeError& e) {
        troubleWith(path, e.reason());
    }
    return bank;
}

LevelHall loadHall(const std::filesystem::path& directory, Level level, const LockWaiting& waiting)
{
    LevelHall hall{level, {}};
    std::filesystem::path path = directory / level.hallFile();
    try {
        RecordDirectory folder(directory.string());
        RecordFile file(folder);
        file.setLockWaiting(waiting);
        file.open(std::string(level.hallFile()), HallOfFame::RecordLength, HallOfFame::layout(),
                  RecordFile::WhenMissing::Refuse, RecordFile::Access::ReadOnly);
        // Held until the entries are copied out, so that they come from one state of the table.
        RecordLock lock(file, RecordLock::Kind::Read);
        HallOfFame table(file);
        table.readAll();
        for (int rank = 1; rank <= HallOfFame::Ranks; ++rank)
            hall.entries[std::size_t(rank - 1)] = table.entry(rank);
    } catch (const RunTimeError& e) {
        troubleWith(path, e.reason());
    }
    return hall;
}

namespace {

// The roster, only read; false when there is none.
bool openRoster(RecordFile& file)
{
    return file.open(PlayerRoster::FileName, PlayerRoster::RecordLength, PlayerRoster::layout(),
                     RecordFile::WhenMissing::Refuse, RecordFile::Access::ReadOnly);
}

}  // namespace

ClassRecords loadClass(const std::filesystem::path& directory, const LockWaiting& waiting)
{
    ClassRecords records;
    records.directory = directory;
    records.lockWaiting = waiting;
    std::filesystem::path path = directory / PlayerRoster::FileName;
    try {
        RecordDirectory folder(directory.string());
        RecordFile file(folder);
        file.setLockWaiting(waiting);
        if (openRoster(file))
            records.rosterRecords = PlayerRoster(file).wholeRecords();
    } catch (const RunTimeError& e) {
        troubleWith(path, e.reason());
    }
    // Slot k of both arrays belongs to Level::all()[k]. The arrays have two slots, so they must
    // grow with the list of levels.
    for (std::size_t k = 0; k < Level::all().size(); ++k) {
        records.banks[k] = loadBank(directory, Level::all()[k]);
        records.halls[k] = loadHall(directory, Level::all()[k], waiting);
    }
    return records;
}

void forEachRow(const ClassRecords& records, const std::function<void(const RosterRow&)>& visit)
{
    if (records.rosterRecords <= 0)
        return;
    std::filesystem::path path = records.directory / PlayerRoster::FileName;
    try {
        RecordDirectory folder(records.directory.string());
        RecordFile file(folder);
        file.setLockWaiting(records.lockWaiting);
        // The roster may have gone since loadClass counted it; then no row is visited and nothing
        // is raised.
        if (!openRoster(file))
            return;
        PlayerRoster(file).forEachRecord(records.rosterRecords, [&](std::int32_t number, const PlayerRecord& record) {
            visit(RosterRow{number, record});
        });
    } catch (const RunTimeError& e) {
        troubleWith(path, e.reason());
    }
}

// With progress DDXD and 2 problems only the first two marks are looked at, which gives 2; with no
// known count all four are, which gives 3. A negative count is taken as 0, so the end of the range
// stays inside progress.
int doneIn(std::string_view progress, std::optional<int> problems)
{
    std::size_t marks = std::min<std::size_t>(progress.size(), std::size_t(ProgressLength));
    if (problems)
        marks = std::min(marks, std::size_t(std::max(*problems, 0)));
    return int(std::count(progress.begin(), progress.begin() + std::ptrdiff_t(marks), 'D'));
}

bool holdsPlayer(const FameEntry& entry)
{
    const FameEntry reset = HallOfFame::resetEntry();
    // All three fields must match a reset entry, so a named player with score 0 still counts. A
    // blank name is no player, whatever the other fields hold.
    bool isReset = shownField(entry.name) == reset.name && entry.score == reset.score &&
                   entry.date == reset.date;
    return !isReset && !shownField(entry.name).empty();
}

}  // namespace tolvane
