/*
 * Changes roster records, whole levels and Hall of Fame tables in a play directory, and prints
 * what stood before and after. Each single-record command fills a RecordEdit and each hall command
 * a HallEdit; changeRecord and changeHall then open the file, lock it, check, change and print. An
 * edit has two halves that must agree: edit alters a copy in memory for a preview, write alters
 * the file. A refusal comes back as a value with its text on err, while a RunTimeError from the
 * file work becomes FileTrouble. resetLevel streams many rows and so runs its own two passes under
 * one lock.
 */
#include "class/class_changes.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>

#include "class/class_records.h"
#include "class/class_report.h"
#include "class/record_text.h"
#include "console/code_page.h"
#include "records/record_directory.h"
#include "records/record_lock.h"
#include "sources/code_rules.h"
#include "sources/utf8_text.h"

namespace tolvane {

namespace {

constexpr std::string_view Tool = "tolvane-class: ";

// A reason to refuse a change; none when it may go ahead.
using Refusal = std::optional<std::string>;

// Writes the reason and hands back the outcome, so that a caller can refuse in a single return
// statement.
ChangeOutcome refused(const std::string& reason, std::ostream& err)
{
    err << Tool << reason << '\n';
    return ChangeOutcome::Refused;
}

// A character as a message names it: a control or a blank by its number only.
std::string quoted(char32_t c)
{
    // "U+", at most eight hex digits and the closing zero take 11 bytes, so 16 hold the text of
    // any 32-bit value. %04X pads to four digits: a tab becomes U+0009.
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", unsigned(c));
    // U+00A0 is a no-break space, which between quotes would look like an ordinary one. An é is
    // shown as 'é' (U+00E9).
    bool unseen = c < 0x20 || c == 0x7F || c == 0xA0;
    return unseen ? std::string(number) : "'" + encodeUtf8(c) + "' (" + number + ")";
}

std::string quotedName(std::string_view codes)
{
    return "\"" + shownField(codes) + "\"";
}

// A whole number from 1 to `count` as a command gives it, or none.
std::optional<std::int32_t> numberFrom(std::string_view text, std::int32_t count)
{
    std::int32_t number = 0;
    // from_chars takes no leading blank or plus sign and stops at the first character that is no
    // digit, so the test on end refuses "12x", and a number too large for 32 bits sets error.
    // "007" passes as 7. With a count of 0 nothing passes, since no number is both at least 1 and
    // at most 0.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && number >= 1 && number <= count)
        return number;
    return std::nullopt;
}

// An argument as a message shows it, its control characters as "?".
std::string shownArgument(std::string_view text)
{
    std::string shown;
    // An escape or a line break typed in an argument thus cannot steer the terminal or split the
    // message.
    for (char32_t c : decodeUtf8(text).chars)
        shown += c < 0x20 || c == 0x7F ? std::string("?") : encodeUtf8(c);
    return shown;
}

// The record a command names: a whole number from 1 to the count.
std::optional<std::int32_t> recordNumber(std::string_view text, std::int32_t count, std::string& reason)
{
    // reason is written only when no number is returned. An empty roster has its own wording,
    // because "from 1 to 0" would make no sense.
    if (std::optional<std::int32_t> number = numberFrom(text, count))
        return number;
    std::string shown = shownArgument(text);
    if (count == 0)
        reason = "the roster holds no records, so there is no record " + shown;
    else
        reason = "there is no record " + shown + ": a record is a whole number from 1 to " + std::to_string(count);
    return std::nullopt;
}

std::array<LevelBank, 2> banksOf(const std::filesystem::path& directory)
{
    return {loadBank(directory, Level::all()[0]), loadBank(directory, Level::all()[1])};
}

// A change of one roster record: whether it may be made, what it makes of the record
// (for a preview) and the write that makes it.
struct RecordEdit {
    // This default lets every record pass; reset and retire keep it. edit and write have no
    // default, and calling an empty std::function throws, so every command must set both.
    std::function<Refusal(PlayerRoster&, const RosterRow&)> check = [](PlayerRoster&, const RosterRow&) -> Refusal {
        return std::nullopt;
    };
    std::function<void(PlayerRecord&)> edit;
    std::function<void(PlayerRoster&, std::int32_t)> write;
};

// One change to one roster record under the lock: the record is picked, checked and
// changed, then read back for the after row. A preview takes a read lock and makes the
// after row in memory.
ChangeOutcome changeRecord(const std::filesystem::path& directory, std::string_view recordText, std::ostream& out,
                           std::ostream& err, const LockWaiting& waiting, Trial trial, const RecordEdit& change)
{
    // The banks are needed only for the printed rows, so they are loaded before the lock is taken
    // and do not lengthen the time others wait for the roster.
    std::array<LevelBank, 2> banks = banksOf(directory);
    std::filesystem::path path = directory / PlayerRoster::FileName;
    std::optional<RosterRow> before, after;
    try {
        RecordDirectory folder(directory.string());
        RecordFile file(folder);
        file.setLockWaiting(waiting);
        // A missing roster is not an error here: present is false, the count below is taken as 0
        // and any record number is refused as one of an empty roster.
        bool present = file.open(PlayerRoster::FileName, PlayerRoster::RecordLength, PlayerRoster::layout(),
                                 RecordFile::WhenMissing::Refuse);
        // Lives to the end of the try block, so the load, the check, the write and the read back
        // see one state of the roster. Being declared after file, it is released before file is
        // destroyed.
        RecordLock lock(file, trial == Trial::Make ? RecordLock::Kind::Change : RecordLock::Kind::Read);
        PlayerRoster roster(file);
        std::string reason;
        std::optional<std::int32_t> number = recordNumber(recordText, present ? roster.wholeRecords() : 0, reason);
        if (!number)
            return refused(reason, err);
        before = RosterRow{*number, roster.loadPlayer(*number)};
        // Asked ahead of the change's own check, so that rename, reset, retire and move all leave
        // a retired record alone.
        if (isRetired(before->record.name))
            return refused("record " + std::to_string(*number) +
                               " is retired: the game never finds it again, and it stays as it is",
                           err);
        if (Refusal refusal = change.check(roster, *before))
            return refused(*refusal, err);
        // A preview edits a copy of the row just read. A real change loads the record again after
        // the write, so the after row shows what the roster now holds and not what the edit was
        // meant to give.
        if (trial == Trial::Preview) {
            after = before;
            change.edit(after->record);
        } else {
            change.write(roster, *number);
            after = RosterRow{*number, roster.loadPlayer(*number)};
        }
    } catch (const RunTimeError& e) {
        throw FileTrouble("cannot change " + path.string() + ": " + e.reason());
    }
    // Printed once the lock is gone, so slow output holds nobody up. Both rows are set here: every
    // path that leaves one empty has returned or thrown.
    out << rosterTable({*before, *after}, banks, {"before", "after"});
    return ChangeOutcome::Made;
}

// A field as the record stores it: padded with blanks to its width.
std::string padded(std::string_view text)
{
    // resize also cuts a text longer than the field, so a new name must have passed the length
    // check of nameCodesOf first.
    std::string field(text);
    field.resize(std::size_t(PlayerRoster::NameWidth), ' ');
    return field;
}

// An X in every place, so no done mark is left. The edits of reset and move share it for their
// previews; resetLevel builds the same text in its first pass.
std::string restartedProgress()
{
    return std::string(std::size_t(ProgressLength), 'X');
}

// Whether the roster holds another record that makes the new name useless for
// signing in: one that also answers to it, or one whose own name would now find
// the renamed record too.
Refusal clashOf(PlayerRoster& roster, std::int32_t renamed, std::string_view name)
{
    // answersTo takes a stored field and a typed text, so the new name is needed in both forms:
    // padded as it would be stored, and bare as a child would type it.
    const std::string field = padded(name);
    std::int32_t count = roster.wholeRecords();
    for (std::int32_t number = 1; number <= count; ++number) {
        // The record's own old name is about to go, so it cannot clash with the new one.
        if (number == renamed)
            continue;
        std::string other = roster.loadPlayer(number).name;
        if (answersTo(other, name))
            return "record " + std::to_string(number) + ", " + quotedName(other) + ", answers to " +
                   quotedName(name) + " too: the game would find neither of them by that name";
        // The other direction: the other child types the name on their own record. That is a clash
        // only if it finds their record now and would find the renamed one as well; a record that
        // its own name does not find loses nothing by the rename. typed is a view into other, so
        // it is good for this turn of the loop only.
        std::string_view typed = std::string_view(other).substr(0, shownWidth(other));
        if (!typed.empty() && answersTo(other, typed) && answersTo(field, typed))
            return "record " + std::to_string(number) + ", " + quotedName(other) +
                   ", would no longer be found by its name: " + quotedName(typed) + " would find this record too";
    }
    return std::nullopt;
}

}  // namespace

// Returns at the first fault, so either codes or refusal is empty, never both filled. The text as
// a whole is checked first, then each character, then the finished codes, whose length and
// beginning can be judged only after the conversion.
NameCodes nameCodesOf(std::string_view utf8)
{
    Utf8Text text = decodeUtf8(utf8);
    // badColumn is 0 when the text decoded without a fault.
    if (text.badColumn != 0)
        return {"", "the new name is not UTF-8 text (at character " + std::to_string(text.badColumn) + ")"};
    if (text.chars.empty())
        return {"", "the new name is empty: a child needs a name to sign in with"};
    std::string codes;
    for (char32_t c : text.chars) {
        // Asked before the code page lookup, so that a control gets this message and not one about
        // glyphs or the screen.
        if (c < 0x20 || c == 0x7F)
            return {"", "the new name holds the control character " + quoted(c) + ", which no name can hold"};
        std::optional<std::uint8_t> code = codeOf(c);
        if (!code)
            return {"", "the new name holds " + quoted(c) + ", which has no code page 437 glyph"};
        // actionOf gives the end of the sentence, and an empty text for a code that the screen
        // simply shows.
        if (std::string action = actionOf(*code); !action.empty())
            return {"", "the new name holds " + quoted(c) + ", which the screen does not show: it " + action};
        if (isFalseBlank(*code))
            return {"", "the new name holds " + quoted(c) + ", which the screen shows as a blank"};
        codes += char(*code);
    }
    // Each character has become one byte, so size() counts characters here. The UTF-8 argument
    // would count too many: é is two bytes there and one in codes.
    if (codes.size() > std::size_t(PlayerRoster::NameWidth))
        return {"", "the new name is " + std::to_string(codes.size()) + " characters long: a record holds " +
                        std::to_string(PlayerRoster::NameWidth) + "; give its first " +
                        std::to_string(PlayerRoster::NameWidth) +
                        ", by which the game finds the child who types it whole"};
    // codes has a first character, since an empty text was refused above and each character that
    // passed added one. A name made only of blanks ends here too.
    if (codes.front() == ' ')
        return {"", "the new name begins with a blank, which the name prompt drops: the child could not type it"};
    if (isRetired(codes))
        return {"", "the new name begins with five hyphens, which would retire the record"};
    return {codes, ""};
}

ChangeOutcome renameRecord(const std::filesystem::path& directory, std::string_view record,
                           std::string_view newName, std::ostream& out, std::ostream& err,
                           const LockWaiting& waiting, Trial trial)
{
    // Converted before any file is opened, so a name that cannot be stored is refused without
    // touching the roster, and ahead of a wrong record number.
    NameCodes name = nameCodesOf(newName);
    if (!name.refusal.empty())
        return refused(name.refusal, err);
    RecordEdit rename;
    // The lambdas hold name by reference. That is sound because changeRecord calls them before it
    // returns, while name is still in scope; they must not be kept longer.
    rename.check = [&](PlayerRoster& roster, const RosterRow& row) -> Refusal {
        // Tests the name against itself, as stored and as typed, before the other records are
        // searched for a clash.
        if (!answersTo(padded(name.codes), name.codes))
            return "the game's sign-in would never find the name " + quotedName(name.codes);
        return clashOf(roster, row.number, name.codes);
    };
    rename.edit = [&](PlayerRecord& after) { after.name = padded(name.codes); };
    rename.write = [&](PlayerRoster& roster, std::int32_t number) { roster.renamePlayer(number, name.codes); };
    return changeRecord(directory, record, out, err, waiting, trial, rename);
}

ChangeOutcome resetRecord(const std::filesystem::path& directory, std::string_view record, std::ostream& out,
                          std::ostream& err, const LockWaiting& waiting, Trial trial)
{
    RecordEdit reset;
    // Name and level stay, so the child signs in as before and starts over on the same bank.
    reset.edit = [](PlayerRecord& after) {
        after.progress = restartedProgress();
        after.score = 0;
    };
    reset.write = [](PlayerRoster& roster, std::int32_t number) { roster.restartPlayer(number); };
    return changeRecord(directory, record, out, err, waiting, trial, reset);
}

ChangeOutcome retireRecord(const std::filesystem::path& directory, std::string_view record, std::ostream& out,
                           std::ostream& err, const LockWaiting& waiting, Trial trial)
{
    RecordEdit retire;
    // The name is the only mark of retirement: level, progress and score stay in the preview as
    // they were. No command here takes it back, because changeRecord refuses a retired record.
    retire.edit = [](PlayerRecord& after) { after.name = padded(PlayerRoster::RetiredName); };
    retire.write = [](PlayerRoster& roster, std::int32_t number) { roster.retirePlayer(number); };
    return changeRecord(directory, record, out, err, waiting, trial, retire);
}

ChangeOutcome moveRecord(const std::filesystem::path& directory, std::string_view record, Level level,
                         std::ostream& out, std::ostream& err, const LockWaiting& waiting, Trial trial)
{
    RecordEdit move;
    // Without this check a move to the same level would wipe the progress while moving nothing.
    move.check = [&](PlayerRoster&, const RosterRow& row) -> Refusal {
        if (row.record.level == level.code())
            return "record " + std::to_string(row.number) + " is at level " + std::string(level.name()) +
                   " already: reset starts a child over at the same level";
        return std::nullopt;
    };
    // Done marks stand on one level's bank and mean nothing on another's, so progress restarts.
    // The score is kept, unlike in a reset.
    move.edit = [&](PlayerRecord& after) {
        after.level = level.code();
        after.progress = restartedProgress();
    };
    move.write = [&](PlayerRoster& roster, std::int32_t number) { roster.movePlayer(number, level.code()); };
    return changeRecord(directory, record, out, err, waiting, trial, move);
}

namespace {

LevelHall hallOf(const HallOfFame& table, Level level)
{
    // Ranks count from 1 and the array from 0: rank 1 goes to entries[0].
    LevelHall hall{level, {}};
    for (int rank = 1; rank <= HallOfFame::Ranks; ++rank)
        hall.entries[std::size_t(rank - 1)] = table.entry(rank);
    return hall;
}

// A change of a level's Hall of Fame: whether it may be made, what it makes of the
// entries (for a preview) and the write that makes it.
struct HallEdit {
    // Unlike a RecordEdit's check, this one sees only the entries, already read under the lock.
    // resetHall keeps the default, which refuses nothing.
    std::function<Refusal(const LevelHall&)> check = [](const LevelHall&) -> Refusal { return std::nullopt; };
    std::function<void(std::array<FameEntry, HallOfFame::Ranks>&)> edit;
    std::function<void(HallOfFame&)> write;
};

// One change to a level's Hall of Fame under the lock: the table is read, checked
// and changed in place, and shown before and after: the entries that hold a player,
// or every rank as stored. A preview takes a read lock, makes no missing table and
// makes the after entries in memory.
ChangeOutcome changeHall(const std::filesystem::path& directory, Level level, RecordFile::WhenMissing missing,
                         bool everyRank, std::ostream& out, std::ostream& err, const LockWaiting& waiting,
                         Trial trial, const HallEdit& change)
{
    std::filesystem::path path = directory / level.hallFile();
    LevelHall before{level, {}}, after{level, {}};
    try {
        RecordDirectory folder(directory.string());
        RecordFile file(folder);
        file.setLockWaiting(waiting);
        const bool preview = trial == Trial::Preview;
        // openLocked fills this in; it is declared out here so that the lock lasts through the
        // read, the check and the write.
        std::optional<RecordLock> lock;
        // A preview makes no missing table: it shows the one a reset would make.
        if (!openLocked(file, lock, std::string(level.hallFile()), HallOfFame::RecordLength, HallOfFame::layout(),
                        preview ? RecordFile::WhenMissing::Refuse : missing,
                        preview ? RecordLock::Kind::Read : RecordLock::Kind::Change) &&
            missing == RecordFile::WhenMissing::Refuse)
            return refused("level " + std::string(level.name()) + " has no Hall of Fame yet, so it holds no entry", err);
        // When openLocked returned false, this is reached only if missing is Create, as for the
        // preview of a reset with no table on disk.
        HallOfFame table(file);
        table.readAll();
        before = hallOf(table, level);
        if (Refusal refusal = change.check(before))
            return refused(*refusal, err);
        if (preview) {
            after = before;
            change.edit(after.entries);
        } else {
            // The after entries come from the same table object that made the change, without
            // another readAll.
            change.write(table);
            after = hallOf(table, level);
        }
    } catch (const RunTimeError& e) {
        throw FileTrouble("cannot change " + path.string() + ": " + e.reason());
    }
    out << "before:\n" << hallText(before, everyRank) << "after:\n" << hallText(after, everyRank);
    return ChangeOutcome::Made;
}

// What a reset of a whole level did, on one line.
std::string resetLevelSummary(Level level, std::size_t reset, std::size_t atStart, std::size_t retired)
{
    // Every record of the level falls under one of the three counts, so a sum of 0 means that none
    // plays there. The reset count is stated even when it is 0, the others only when they are not:
    // with 3, 0 and 1 the line has its first and last parts.
    std::string text = "level " + std::string(level.name()) + ": ";
    if (reset + atStart + retired == 0)
        return text + "no record plays at this level, so nothing is reset";
    text += countText(reset, "record reset", "records reset");
    if (atStart != 0)
        text += ", " + countText(atStart, "record already at the start", "records already at the start");
    if (retired != 0)
        text += ", " + countText(retired, "retired record left as it is", "retired records left as they are");
    return text;
}

}  // namespace

void resetHall(const std::filesystem::path& directory, Level level, std::ostream& out, const LockWaiting& waiting,
               Trial trial)
{
    // Takes the place of err and stays empty: with Create and the default check, changeHall has no
    // path that refuses, which is also why its outcome is dropped below.
    std::ostringstream never;
    HallEdit reset;
    reset.edit = [](std::array<FameEntry, HallOfFame::Ranks>& entries) { entries.fill(HallOfFame::resetEntry()); };
    reset.write = [](HallOfFame& table) { table.resetInPlace(); };
    // The true asks for every rank as stored, so that reset entries show even where they hold no
    // player.
    changeHall(directory, level, RecordFile::WhenMissing::Create, true, out, never, waiting, trial, reset);
}

ChangeOutcome removeHallEntry(const std::filesystem::path& directory, Level level, std::string_view rank,
                              std::ostream& out, std::ostream& err, const LockWaiting& waiting, Trial trial)
{
    // Checked before the file is opened. The lambdas below may use *number freely, since they are
    // made only when it holds a value from 1 to Ranks.
    std::optional<std::int32_t> number = numberFrom(rank, HallOfFame::Ranks);
    if (!number)
        return refused("there is no rank " + shownArgument(rank) + ": a rank is a whole number from 1 to " +
                           std::to_string(HallOfFame::Ranks),
                       err);
    HallEdit remove;
    // Whether the rank holds a player is asked under the lock, because a game may have changed the
    // table up to then.
    remove.check = [&](const LevelHall& hall) -> Refusal {
        if (!holdsPlayer(hall.entries[std::size_t(*number - 1)]))
            return "rank " + std::to_string(*number) + " of the Hall of Fame of level " + std::string(level.name()) +
                   " holds no player: there is nothing to take out";
        return std::nullopt;
    };
    remove.edit = [&](std::array<FameEntry, HallOfFame::Ranks>& entries) {
        entries = HallOfFame::withoutRank(entries, *number);
    };
    remove.write = [&](HallOfFame& table) { table.removeInPlace(*number); };
    // Refuse, because a missing table has no entry to take out and none should be made just for
    // that.
    return changeHall(directory, level, RecordFile::WhenMissing::Refuse, false, out, err, waiting, trial, remove);
}

void resetLevel(const std::filesystem::path& directory, Level level, std::ostream& out, const LockWaiting& waiting)
{
    std::array<LevelBank, 2> banks = banksOf(directory);
    std::filesystem::path path = directory / PlayerRoster::FileName;
    RosterTable table(banks, true);
    // Only the second pass counts, so the first can leave records out without upsetting the
    // summary.
    std::size_t reset = 0, atStart = 0, retired = 0;
    try {
        RecordDirectory folder(directory.string());
        RecordFile file(folder);
        file.setLockWaiting(waiting);
        // Without a roster the block is skipped, the counts stay 0 and the summary says that
        // nothing is reset.
        if (file.open(PlayerRoster::FileName, PlayerRoster::RecordLength, PlayerRoster::layout(),
                      RecordFile::WhenMissing::Refuse)) {
            // One change for the whole level, yet no more than a block of the roster in
            // memory: a first pass sizes the table by what the reset will make of each
            // record, a second resets and writes each row as it goes.
            RecordLock lock(file);
            PlayerRoster roster(file);
            // Both passes use this one count and run under the one lock, so the widths found by
            // the first fit the rows of the second.
            const std::int32_t count = roster.wholeRecords();
            roster.forEachRecord(count, [&](std::int32_t number, const PlayerRecord& record) {
                if (record.level != level.code() || isRetired(record.name))
                    return;
                PlayerRecord restarted = record;
                // Foretells what restartPlayer will make of the record. The two must agree, or the
                // columns are sized for other rows than those printed.
                restarted.progress.assign(std::size_t(ProgressLength), 'X');
                restarted.score = 0;
                // Scores are compared in encoded form, here and in the second pass, so both judge
                // by what a record stores. A record that the reset would not alter gets no row and
                // must not widen the table.
                if (restarted.progress == record.progress && encodeSingle(record.score) == encodeSingle(0))
                    return;
                // Both rows count towards the widths, as either may be the wider: a score of 1250
                // before needs more room than the 0 after it.
                table.widen({number, record}, "before");
                table.widen({number, restarted}, "after");
            });
            // Comes after the last widen and before the first heading or line, which need the
            // final widths.
            table.fit();
            roster.forEachRecord(count, [&](std::int32_t number, const PlayerRecord& before) {
                if (before.level != level.code())
                    return;
                if (isRetired(before.name)) {
                    ++retired;
                    return;
                }
                // Called for records already at the start too; the comparison with the record read
                // back then decides whether it counts as reset or atStart.
                roster.restartPlayer(number);
                PlayerRecord after = roster.loadPlayer(number);
                if (after.progress == before.progress && encodeSingle(after.score) == encodeSingle(before.score)) {
                    ++atStart;
                    return;
                }
                // The old value is tested, so the heading is printed once, before the first
                // changed record, and not at all when nothing changed. Rows go out as records are
                // written, so a failure further on comes after the earlier rows have been shown.
                if (reset++ == 0)
                    out << table.heading();
                out << table.line({number, before}, "before") << table.line({number, after}, "after");
            });
        }
    } catch (const RunTimeError& e) {
        throw FileTrouble("cannot change " + path.string() + ": " + e.reason());
    }
    // Sets the summary apart from the table; with no table there is nothing to part it from.
    if (reset != 0)
        out << '\n';
    out << resetLevelSummary(level, reset, atStart, retired) << '\n';
}

}  // namespace tolvane
