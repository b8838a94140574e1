#include "console/companion_program.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_time_error.h"

extern char** environ;

namespace tolvane {

namespace {

RunTimeError failure(const std::string& path, int error)
{
    const ErrorCode code = error == ENOENT ? ErrorCode::FileNotFound : errorCodeFor(error);
    return RunTimeError(code, FailureCause{path, error, {}});
}

RunTimeError refused(const std::string& path, const std::string& why)
{
    return RunTimeError(ErrorCode::PermissionDenied, FailureCause{path, 0, "not run: " + why});
}

// Whether the group is its owner's alone, as the group of one's own name that a umask
// of 002 gives one's files: its write lets nobody else change the file.
bool isPrivateGroup(gid_t gid, uid_t owner)
{
    const passwd* user = ::getpwuid(owner);
    const group* entry = ::getgrgid(gid);
    if (user == nullptr || entry == nullptr || user->pw_gid != gid || std::string(user->pw_name) != entry->gr_name)
        return false;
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

CompanionProgram::CompanionProgram(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    Descriptor directory{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (directory.get() < 0) throw failure(path, errno);
    struct stat place {};
    if (::fstat(directory.get(), &place) != 0) throw failure(path, errno);

    // O_PATH needs no read permission, as running a program does not; with O_NOFOLLOW
    // a symbolic link opens as itself, and is refused below.
    Descriptor program{::openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (program.get() < 0) throw failure(path, errno);
    struct stat status {};
    if (::fstat(program.get(), &status) != 0) throw failure(path, errno);

    if (!S_ISREG(status.st_mode)) throw refused(path, kindOf(status.st_mode));
    if (status.st_uid != ::geteuid() && status.st_uid != 0 && status.st_uid != place.st_uid)
        throw refused(path, "it belongs to user " + std::to_string(status.st_uid) +
                                ", not to the player, root or the directory's owner");
    if ((status.st_mode & S_IWOTH) != 0)
        throw refused(path, "anyone may change it");
    if ((status.st_mode & S_IWGRP) != 0 && !isPrivateGroup(status.st_gid, status.st_uid))
        throw refused(path, "its group may change it");
    fd_ = std::move(program);
}

CompanionProgram::~CompanionProgram() = default;

int CompanionProgram::start(char* const arguments[])
{
    ::fexecve(fd_.get(), arguments, environ);
    // A script's interpreter reads it through /dev/fd, which a descriptor closed on exec
    // does not reach; a program runs without the descriptor left open.
    if (errno == ENOENT && ::fcntl(fd_.get(), F_SETFD, 0) == 0) {
        ::fexecve(fd_.get(), arguments, environ);
        const int error = errno;
        ::fcntl(fd_.get(), F_SETFD, FD_CLOEXEC);
        return error;
    }
    return errno;
}

}  // namespace tolvane
