#include "common/owner_switch.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

namespace tolvane {

namespace {

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string describe(const OwnerIdentity& who)
{
    if (who.name)
        return "user " + *who.name + " (uid " + std::to_string(who.uid) + ")";
    return "uid " + std::to_string(who.uid) + " (no user of that number; group " + std::to_string(who.gid) + ")";
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OwnerIdentity identityOf(uid_t owner, gid_t directoryGroup)
{
    OwnerIdentity who;
    who.uid = owner;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr) {
        who.gid = directoryGroup;
        who.groups = {directoryGroup};
        return who;
    }
    who.name = entry.pw_name;
    who.gid = entry.pw_gid;
    int count = 32;
    for (;;) {
        who.groups.resize(std::size_t(count));
        int given = count;
        if (::getgrouplist(entry.pw_name, entry.pw_gid, who.groups.data(), &given) >= 0) {
            who.groups.resize(std::size_t(given));
            break;
        }
        // It says how many it needs; one more each time, in case the database grows meanwhile.
        count = std::max(given, count) + 1;
    }
    return who;
}

std::filesystem::path OwnerSwitch::reach(const std::filesystem::path& given) const
{
    if (!startedIn || given.is_absolute())
        return given;
    return *startedIn / given;
}

OwnerSwitch workAsOwnerOf(const std::filesystem::path& directory)
{
    OwnerSwitch result;
    result.directory = directory;
    if (::geteuid() != 0)
        return result;
    // O_PATH: the directory as it is now, whatever a link or a relative path led to.
    Descriptor opened{::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    struct stat status {};
    if (opened.fd < 0 || ::fstat(opened.fd, &status) != 0 || status.st_uid == 0)
        return result;

    const OwnerIdentity who = identityOf(status.st_uid, status.st_gid);
    const std::string shown = describe(who) + ", who owns " + directory.string();
    auto refuse = [&](const std::string& step, int error) {
        result.outcome = OwnerSwitch::Outcome::Refused;
        result.message = "cannot work as " + shown + ": " + step + ": " + std::strerror(error) + "; nothing was done";
        return result;
    };
    std::error_code unknown;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(unknown);

    // Groups first and the user last: once the user is set, no group can be changed.
    if (::setgroups(who.groups.size(), who.groups.data()) != 0)
        return refuse("setting the groups", errno);
    if (::setresgid(who.gid, who.gid, who.gid) != 0)
        return refuse("setting the group", errno);
    if (::setresuid(who.uid, who.uid, who.uid) != 0)
        return refuse("setting the user", errno);
    uid_t realUser = 0, effectiveUser = 0, savedUser = 0;
    gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
    if (::getresuid(&realUser, &effectiveUser, &savedUser) != 0 ||
        ::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0)
        return refuse("reading the ids back", errno);
    const bool held = realUser == who.uid && effectiveUser == who.uid && savedUser == who.uid &&
                      realGroup == who.gid && effectiveGroup == who.gid && savedGroup == who.gid;
    // Root's ids must be out of reach for good, or a fault later could take them back.
    if (!held || ::setuid(0) == 0 || ::setgid(0) == 0)
        return refuse("root's ids could still be taken back", EPERM);

    result.outcome = OwnerSwitch::Outcome::Switched;
    result.message = "working as " + shown;
    Descriptor again{::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    struct stat seen {};
    if (again.fd >= 0 && ::fstat(again.fd, &seen) == 0 && sameFile(seen, status))
        return result;
    // A parent only root may search (a service's private state) hides the path from the
    // owner: the work is done from inside the directory as it was opened.
    if (unknown)
        return refuse("the working directory is unknown", unknown.value());
    if (::fchdir(opened.fd) != 0)
        return refuse("entering it", errno);
    result.directory = ".";
    result.startedIn = workingDirectory;
    result.message += ", from inside it: that user cannot pass through the path to it";
    return result;
}

OwnerSwitch switchToOwner(const OwnerSwitching& switching, const std::filesystem::path& directory,
                          std::string_view program, std::ostream& err)
{
    if (!switching) {
        OwnerSwitch kept;
        kept.directory = directory;
        return kept;
    }
    OwnerSwitch done = switching(directory);
    if (!done.message.empty())
        err << program << ": " << done.message << '\n';
    return done;
}

}  // namespace tolvane
