/*
 * Builds a class's shared play directory step by step and tells on the output stream what became
 * of each item. initClass looks up the group, makes or takes the directory, makes the player
 * files, has the banks and the companion copied in, and ends with the settings file. A name that
 * is already taken goes to keepFile, which changes mode and group but no content. The first step
 * that fails ends the run and undoes nothing; a later run takes up the directory and files it
 * finds.
 */
#include "class/class_init.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/run_time_error.h"
#include "class/class_tool.h"
#include "common/pending_file.h"
#include "common/play_directory_set_up.h"
#include "records/class_settings.h"
#include "records/level.h"
#include "records/player_roster.h"

namespace tolvane {

namespace {

constexpr mode_t ClassDirectoryMode = S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG;  // 3770
constexpr mode_t PlayerFileMode = 0660;
constexpr mode_t SettingsMode = 0644;  // the game uses it only when no one else may write it

ClassToolStatus trouble(std::ostream& err, const std::filesystem::path& path, const std::string& reason)
{
    err << "tolvane-class: cannot set up " << path.string() << ": " << reason << '\n';
    return ClassToolStatus::Usage;
}

// At least four octal digits, so 0644 prints as "0644" and not as "644"; the buffer holds up to
// seven digits and the end mark.
std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode));
    return text;
}

// A file that is there already keeps its bytes; the teacher's own gets the mode and
// group it would have been made with, and one of anyone else's is named, since only
// its owner can set it right.
void keepFile(int folder, const std::filesystem::path& path, mode_t mode, gid_t gid, std::ostream& out)
{
    const std::string name = path.filename().string();
    // The open itself turns away a symbolic link (O_NOFOLLOW) and does not hang on a named pipe
    // without a writer (O_NONBLOCK). The checks and changes below then work on this one open file,
    // even if its name goes to another meanwhile.
    Descriptor file{::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        out << "left " << path.string() << " as it is: not a regular file, which the game does not use; remove it\n";
        return;
    }
    if (status.st_uid != ::geteuid()) {
        out << "kept " << path.string() << ", which belongs to user " << status.st_uid
            << " and not to you: its owner may still change it, so put a copy of your own in its place"
               " and run init again\n";
        return;
    }
    // uid_t(-1) leaves the owner as it is. The group comes first, so that the new mode is not
    // granted to the group the file had before; if that fails, the mode is not touched and errno
    // still tells why.
    if (::fchown(file.get(), uid_t(-1), gid) == 0 && ::fchmod(file.get(), mode) == 0)
        out << "kept " << path.string() << ", which is there already: mode " << modeText(mode) << '\n';
    else
        out << "kept " << path.string() << ": its mode could not be set: " << std::strerror(errno) << '\n';
}

// A new class starts with children not resetting a Hall of Fame; a settings file that
// is there already says what its teacher chose.
ClassToolStatus makeSettings(int folder, const std::filesystem::path& directory, gid_t gid, std::ostream& out,
                             std::ostream& err)
{
    const std::filesystem::path path = directory / ClassSettings::FileName;
    struct stat present {};
    // Links are not followed, so even one that leads nowhere counts as present and is named by
    // keepFile instead of being replaced.
    if (::fstatat(folder, ClassSettings::FileName, &present, AT_SYMLINK_NOFOLLOW) == 0) {
        keepFile(folder, path, SettingsMode, gid, out);
        return ClassToolStatus::Done;
    }
    try {
        PendingFile file(path, SettingsMode);
        file.write(ClassSettings().textWithHallReset(false));
        // Another process may have made the file since the look above; its file then stays, and
        // this counts as done, not as a failure.
        if (!file.place(PendingFile::Placing::NeverReplace)) {
            out << "kept " << path.string() << ", which came meanwhile\n";
            return ClassToolStatus::Done;
        }
    } catch (const RunTimeError& e) {
        return trouble(err, path, e.reason());
    }
    out << "made " << path.string() << ": hall-reset off (children may not reset a Hall of Fame), mode 0644\n";
    return ClassToolStatus::Done;
}

}  // namespace

ClassToolStatus initClass(const std::filesystem::path& directory, const std::string& groupName,
                          const std::filesystem::path& installed, std::ostream& out, std::ostream& err)
{
    errno = 0;
    const struct group* entry = ::getgrnam(groupName.c_str());
    if (entry == nullptr) {
        err << "tolvane-class: there is no group '" << groupName << "'\n";
        return ClassToolStatus::Usage;
    }
    // Copied at once, since getgrnam returns storage that a later lookup may overwrite.
    const gid_t gid = entry->gr_gid;

    // Made for the owner alone at first: the group gets in only by the fchmod below, once the
    // directory belongs to the right group. EEXIST goes on, and an entry that is no directory then
    // fails at O_DIRECTORY.
    const bool made = ::mkdir(directory.c_str(), S_IRWXU) == 0;
    if (!made && errno != EEXIST)
        return trouble(err, directory, std::strerror(errno));
    Descriptor folder{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.get() < 0)
        return trouble(err, directory, std::strerror(errno));
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0)
        return trouble(err, directory, std::strerror(errno));
    // Only the teacher's own directory is taken: the modes of another's are not ours to set.
    if (status.st_uid != ::geteuid())
        return trouble(err, directory, "it belongs to another user");
    // A user other than root can give a directory only to a group he belongs to, hence the hint in
    // the message.
    if (::fchown(folder.get(), uid_t(-1), gid) != 0)
        return trouble(err, directory, std::string(std::strerror(errno)) + " (is the teacher in group " + groupName + "?)");
    if (::fchmod(folder.get(), ClassDirectoryMode) != 0)
        return trouble(err, directory, std::strerror(errno));
    out << (made ? "made " : "set up ") << directory.string() << ": group " << groupName
        << ", mode 3770 (the group makes files, none removes another's)\n";

    // Empty, as the game makes them: an empty roster has no player, an empty Hall of
    // Fame no entry yet.
    std::vector<std::string> playerFiles = {PlayerRoster::FileName};
    for (Level level : Level::all())
        playerFiles.emplace_back(level.hallFile());
    for (const std::string& name : playerFiles) {
        // O_EXCL either makes the file or fails with EEXIST, so a roster that is already there is
        // not opened here, let alone emptied.
        Descriptor file{::openat(folder.get(), name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 PlayerFileMode)};
        const std::filesystem::path path = directory / name;
        if (file.get() < 0 && errno == EEXIST) {
            keepFile(folder.get(), path, PlayerFileMode, gid, out);
            continue;
        }
        // The mode given to openat is cut by the umask (0660 under 022 becomes 0640), so it is set
        // again on the open file.
        if (file.get() < 0 || ::fchown(file.get(), uid_t(-1), gid) != 0 || ::fchmod(file.get(), PlayerFileMode) != 0)
            return trouble(err, path, std::strerror(errno));
        out << "made " << path.string() << ": empty, mode 0660\n";
    }

    // The banks and the companion, which only the teacher may change.
    std::vector<std::pair<std::string, mode_t>> copied = {};
    for (Level level : Level::all())
        copied.emplace_back(level.bankFile(), 0644);
    copied.emplace_back("vendora", 0755);
    // Noted before the copying, since afterwards a copied file could not be told from a kept one.
    // Entry k belongs to copied[k].
    std::vector<bool> there;
    for (const auto& [name, mode] : copied) {
        struct stat present {};
        there.push_back(::fstatat(folder.get(), name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0);
    }
    if (auto failed = PlayDirectorySetUp(directory, installed).ready())
        return trouble(err, failed->path, failed->reason);
    for (std::size_t k = 0; k < copied.size(); ++k) {
        const std::filesystem::path path = directory / copied[k].first;
        // A file that was there may have another group or mode, so it goes through keepFile; a
        // fresh copy is only reported.
        if (there[k])
            keepFile(folder.get(), path, copied[k].second, gid, out);
        else
            out << "copied " << path.string() << ": mode " << modeText(copied[k].second) << '\n';
    }
    return makeSettings(folder.get(), directory, gid, out, err);
}

}  // namespace tolvane
