#include "common/play_directory_set_up.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/descriptor.h"
#include "base/run_time_error.h"
#include "common/pending_file.h"
#include "records/level.h"

namespace tolvane {

namespace {

constexpr const char* CompanionProgram = "vendora";

SetUpFailure failure(const std::filesystem::path& path, int error)
{
    return {path, std::strerror(error)};
}

// Copies what is left to read of one descriptor into the pending file.
void copyBytes(int from, PendingFile& to, const std::filesystem::path& target)
{
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw RunTimeError(errorCodeFor(errno), FailureCause{target.string(), errno, {}});
        if (got == 0) return;
        to.write(std::string_view(buffer, std::size_t(got)));
    }
}

}  // namespace

PlayDirectorySetUp::PlayDirectorySetUp(std::filesystem::path directory, std::filesystem::path installed)
    : directory_(std::move(directory)), installed_(std::move(installed))
{
}

std::optional<SetUpFailure> PlayDirectorySetUp::make() const
{
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) return SetUpFailure{directory_, error.message()};
    struct stat status {};
    if (::stat(directory_.c_str(), &status) != 0) return failure(directory_, errno);
    if (!S_ISDIR(status.st_mode)) return failure(directory_, ENOTDIR);
    return std::nullopt;
}

std::optional<SetUpFailure> PlayDirectorySetUp::ready() const
{
    for (Level level : Level::all()) {
        if (auto failed = copyIn(std::string(level.bankFile()))) return failed;
    }
    return copyIn(CompanionProgram);
}

std::optional<SetUpFailure> PlayDirectorySetUp::copyIn(const std::string& name) const
{
    const std::filesystem::path target = directory_ / name;
    struct stat status {};
    if (::lstat(target.c_str(), &status) == 0) return std::nullopt;
    if (errno != ENOENT) return failure(target, errno);

    const std::filesystem::path source = installed_ / name;
    Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0 || ::fstat(from.get(), &status) != 0) return failure(source, errno);

    // Whatever the umask: everyone may read the banks and run the companion, and only
    // their owner may change them, so that no child can change what the next one runs.
    const mode_t mode = (status.st_mode & S_IXUSR) ? 0755 : 0644;
    try {
        PendingFile copy(target, mode);
        copyBytes(from.get(), copy, target);
        // A file of that name that came meanwhile stays, whatever it is.
        copy.place(PendingFile::Placing::NeverReplace);
    } catch (const RunTimeError& e) {
        return failure(e.cause().file, e.cause().systemError);
    }
    return std::nullopt;
}

}  // namespace tolvane
