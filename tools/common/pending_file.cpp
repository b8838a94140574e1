#include "common/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "base/run_time_error.h"

namespace tolvane {

namespace {

constexpr int NameTries = 100;

std::string temporaryName(const std::string& name, std::random_device& chance)
{
    constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text = "." + name + ".";
    for (int k = 0; k < 6; ++k)
        text += Letters[chance() % Letters.size()];
    return text;
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path target, mode_t mode) : target_(std::move(target))
{
    name_ = target_.filename().string();
    if (name_.empty()) fail(EISDIR);
    const std::filesystem::path folder = target_.parent_path();
    directory_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) fail(errno);
    std::random_device chance;
    for (int tries = 0; fd_ < 0; ++tries) {
        std::string candidate = temporaryName(name_, chance);
        // Private while it is written; only a name nobody holds, never through a link.
        fd_ = ::openat(directory_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            temporary_ = std::move(candidate);
        else if (errno != EEXIST || tries == NameTries)
            fail(errno);
    }
    if (::fchmod(fd_, mode) != 0) fail(errno);
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard()
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
    temporary_.clear();
    if (directory_ >= 0) ::close(std::exchange(directory_, -1));
}

void PendingFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno);
        bytes.remove_prefix(std::size_t(put));
    }
}

bool PendingFile::place(Placing placing)
{
    if (::fsync(fd_) != 0) fail(errno);
    // The close's own failure counts too: some file systems report a full disk only there.
    if (::close(std::exchange(fd_, -1)) != 0) fail(errno);
    const char* from = temporary_.c_str();
    const char* to = name_.c_str();
    if (placing == Placing::NeverReplace) {
        if (::renameat2(directory_, from, directory_, to, RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) return false;
            if (errno != EINVAL && errno != ENOSYS) fail(errno);
            // A file system that cannot refuse to replace: look once more, then rename.
            struct stat status {};
            if (::fstatat(directory_, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return false;
            if (::renameat(directory_, from, directory_, to) != 0) fail(errno);
        }
    } else if (::renameat(directory_, from, directory_, to) != 0) {
        fail(errno);
    }
    temporary_.clear();
    // The new name lasts once the directory is on the disk too. The file is in place
    // by now, so a failure here cannot be undone and is not reported as one.
    ::fsync(directory_);
    return true;
}

// What is made goes at once: a constructor that throws has no destructor run.
void PendingFile::fail(int error)
{
    discard();
    throw RunTimeError(errorCodeFor(error), FailureCause{target_.string(), error, {}});
}

}  // namespace tolvane
