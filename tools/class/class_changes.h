#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "records/level.h"
#include "records/record_file.h"

namespace tolvane {

// How a change ended: made (or nothing to make), or refused with its reason on err.
enum class ChangeOutcome { Made, Refused };

// Whether a change is made, or only shown: a preview runs the same checks under a read
// lock and shows the same before and after, writing nothing.
enum class Trial { Make, Preview };

// Each change takes the record lock of its file for the whole read-modify-write,
// writes only the bytes it changes, in place, and shows the record before and after
// on out. A file that cannot be read or written raises FileTrouble, and so does one
// that another program keeps locked past the waiting's deadline. A preview of a change
// that makes a missing file makes nothing and shows it as it would be made.
ChangeOutcome renameRecord(const std::filesystem::path& directory, std::string_view record,
                           std::string_view newName, std::ostream& out, std::ostream& err,
                           const LockWaiting& waiting = {}, Trial trial = Trial::Make);
ChangeOutcome resetRecord(const std::filesystem::path& directory, std::string_view record, std::ostream& out,
                          std::ostream& err, const LockWaiting& waiting = {}, Trial trial = Trial::Make);
ChangeOutcome retireRecord(const std::filesystem::path& directory, std::string_view record, std::ostream& out,
                           std::ostream& err, const LockWaiting& waiting = {}, Trial trial = Trial::Make);
ChangeOutcome moveRecord(const std::filesystem::path& directory, std::string_view record, Level level,
                         std::ostream& out, std::ostream& err, const LockWaiting& waiting = {},
                         Trial trial = Trial::Make);
// The reset of a Hall of Fame is never refused; a missing table is made, as the screen makes it.
void resetHall(const std::filesystem::path& directory, Level level, std::ostream& out,
               const LockWaiting& waiting = {}, Trial trial = Trial::Make);
// Takes the entry at a rank out of a level's Hall of Fame and moves those below it up;
// refused for a rank that holds no player. Shows the players' entries before and after.
ChangeOutcome removeHallEntry(const std::filesystem::path& directory, Level level, std::string_view rank,
                              std::ostream& out, std::ostream& err, const LockWaiting& waiting = {},
                         Trial trial = Trial::Make);
// Resets every playing record of a level, as reset does one, in one change under the
// lock: shows each record it changed before and after, then a line of what it did.
// Retired records stay as they are; a missing roster has nothing to reset.
void resetLevel(const std::filesystem::path& directory, Level level, std::ostream& out,
                const LockWaiting& waiting = {});

// The code page 437 codes of a name typed as UTF-8 for `rename`, or why the game
// could not hold it: an empty text and the reason.
struct NameCodes {
    std::string codes;
    std::string refusal;
};
NameCodes nameCodesOf(std::string_view utf8);

}  // namespace tolvane
