/*
 * Checks a file's type, then its owner, then its write bits from stat data the caller has already
 * taken, and returns the first objection; the user and group databases are read only for a
 * group-writable file.
 */
#include "base/trusted_file.h"

#include <grp.h>
#include <pwd.h>

namespace tolvane {

namespace {

bool isPrivateGroup(gid_t gid, uid_t owner)
{
    const passwd* user = ::getpwuid(owner);
    const group* entry = ::getgrgid(gid);
    // An owner or group without a database entry counts as not private, so a group-writable file
    // is then refused.
    if (user == nullptr || entry == nullptr || user->pw_gid != gid || std::string(user->pw_name) != entry->gr_name)
        return false;
    // An empty member list passes, as does one that names only the owner.
    for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member)
        if (std::string(*member) != user->pw_name)
            return false;
    return true;
}

std::string kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFLNK: return "a symbolic link, not a regular file";
    case S_IFDIR: return "a directory, not a regular file";
    case S_IFIFO: return "a FIFO, not a regular file";
    case S_IFCHR:
    case S_IFBLK: return "a device, not a regular file";
    default: return "not a regular file";
    }
}

}  // namespace

std::optional<std::string> distrustOf(const struct stat& file, const struct stat& directory,
                                      std::optional<uid_t> alsoTrusted)
{
    if (!S_ISREG(file.st_mode)) return kindOf(file.st_mode);
    // An empty `alsoTrusted` compares unequal to every uid, so it admits no further owner.
    if (file.st_uid != 0 && file.st_uid != directory.st_uid && file.st_uid != alsoTrusted)
        return "it belongs to user " + std::to_string(file.st_uid) + ", not to " +
               (alsoTrusted ? "the player, " : "") + "root or the directory's owner";
    if ((file.st_mode & S_IWOTH) != 0) return "anyone may change it";
    // Mode 0664 reaches the group lookup; 0644 skips it.
    if ((file.st_mode & S_IWGRP) != 0 && !isPrivateGroup(file.st_gid, file.st_uid)) return "its group may change it";
    return std::nullopt;
}

}  // namespace tolvane
