#include "common/play_directory_set_up.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "records/level.h"

namespace tolvane {

namespace {

constexpr const char* CompanionProgram = "vendora";

SetUpFailure failure(const std::filesystem::path& path, int error)
{
    return {path, std::strerror(error)};
}

// A descriptor closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }

    int fd() const { return fd_; }
    // The close's own failure counts too: some file systems report a full disk only there.
    bool close()
    {
        return ::close(std::exchange(fd_, -1)) == 0;
    }

private:
    int fd_;
};

// The copy under its temporary name, removed again unless it has taken its place.
class TemporaryCopy {
public:
    explicit TemporaryCopy(std::string name) : name_(std::move(name)) {}
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    ~TemporaryCopy()
    {
        if (!name_.empty()) ::unlink(name_.c_str());
    }

    // Gives the copy its name unless a file of that name came meanwhile: then the
    // copy goes and the file that came stays. An errno on failure, else 0.
    int placeAt(const std::filesystem::path& target)
    {
        if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            name_.clear();
            return 0;
        }
        if (errno == EEXIST) return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system that cannot refuse to replace: look once more, then rename.
        struct stat status {};
        if (::lstat(target.c_str(), &status) == 0) return 0;
        if (std::rename(name_.c_str(), target.c_str()) != 0) return errno;
        name_.clear();
        return 0;
    }

private:
    std::string name_;
};

int copyBytes(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return errno;
            done += put;
        }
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
    OpenFile from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.fd() < 0 || ::fstat(from.fd(), &status) != 0) return failure(source, errno);

    std::string temporary = (directory_ / ("." + name + ".XXXXXX")).string();
    OpenFile to(::mkostemp(temporary.data(), O_CLOEXEC));
    if (to.fd() < 0) return failure(target, errno);
    TemporaryCopy copy(temporary);
    // Whatever the umask: everyone may read the banks and run the companion, and only
    // their owner may change them, so that no child can change what the next one runs.
    const mode_t mode = (status.st_mode & S_IXUSR) ? 0755 : 0644;
    if (::fchmod(to.fd(), mode) != 0) return failure(target, errno);
    if (int error = copyBytes(from.fd(), to.fd())) return failure(target, error);
    if (::fsync(to.fd()) != 0 || !to.close()) return failure(target, errno);
    if (int error = copy.placeAt(target)) return failure(target, error);
    return std::nullopt;
}

}  // namespace tolvane
