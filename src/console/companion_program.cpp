#include "console/companion_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/run_time_error.h"
#include "base/trusted_file.h"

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

    if (auto why = distrustOf(status, place, ::geteuid())) throw refused(path, *why);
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
