#include "records/record_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

namespace {

using Clock = std::chrono::steady_clock;

// Between tries the wait sleeps, from a millisecond up to this, so that a held
// file costs no processor time and a freed one is taken soon.
constexpr std::chrono::milliseconds LongestPause{50};

// The outermost locks this thread holds. The system's locks belong to the process or
// to one open of a file, never to the RecordFile, so only here is it known which
// files the thread holds already, through whichever open.
std::vector<const RecordLock*>& heldByThisThread()
{
    thread_local std::vector<const RecordLock*> held;
    return held;
}

int lockCall(const LockWaiting& waiting, int fd, int command, struct flock& request)
{
    if (waiting.call)
        return waiting.call(fd, command, &request);
    return ::fcntl(fd, command, &request);
}

// One try at a whole-file lock of `type` (F_UNLCK releases); 0, or the system's errno.
// Locks owned by the open file description come first: unlike process locks, they
// are not dropped when another descriptor of the same file closes. Process locks
// serve where the system has no others.
int tryLock(const LockWaiting& waiting, int fd, short type, bool& perDescription)
{
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    int result;
#ifdef F_OFD_SETLK
    if (perDescription || type != F_UNLCK) {
        do
            result = lockCall(waiting, fd, F_OFD_SETLK, request);
        while (result != 0 && errno == EINTR);
        if (result == 0) {
            perDescription = true;
            return 0;
        }
        if (errno != EINVAL || type == F_UNLCK)
            return errno;
    }
#endif
    request.l_pid = 0;
    do
        result = lockCall(waiting, fd, F_SETLK, request);
    while (result != 0 && errno == EINTR);
    perDescription = false;
    return result == 0 ? 0 : errno;
}

enum class Wait { Taken, Refused, TimedOut };

// Tries again after a growing pause for as long as another holds the file.
Wait waitForLock(const LockWaiting& waiting, int fd, short type, bool& perDescription, int& error)
{
    const Clock::time_point deadline = Clock::now() + waiting.deadline;
    Clock::duration pause = std::chrono::milliseconds(1);
    for (;;) {
        error = tryLock(waiting, fd, type, perDescription);
        if (error == 0)
            return Wait::Taken;
        if (error != EAGAIN && error != EACCES)
            return Wait::Refused;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return Wait::TimedOut;
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause = std::min<Clock::duration>(pause * 2, LongestPause);
    }
}

std::string durationText(std::chrono::milliseconds span)
{
    const long long ms = span.count();
    if (ms % 1000 != 0)
        return std::to_string(ms) + " ms";
    return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

}  // namespace

RecordLock::RecordLock(const RecordFile& file, Kind kind, SourcePlace where) : kind_(kind)
{
    const int fd = file.fd_;
    if (fd < 0)
        return;
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    if (known) {
        device_ = status.st_dev;
        inode_ = status.st_ino;
        for (const RecordLock* outer : heldByThisThread()) {
            if (!outer->stillHolds() || outer->device_ != device_ || outer->inode_ != inode_)
                continue;
            if (outer->kind_ == Kind::Read && kind == Kind::Change)
                throw std::logic_error("a change lock taken inside a read lock of " + file.name_);
            return;
        }
    }

    const LockWaiting& waiting = file.lockWaiting();
    int error = EBADF;
    Wait outcome = Wait::Refused;
    if (kind == Kind::Change)
        outcome = waitForLock(waiting, fd, F_WRLCK, perDescription_, error);
    // A file opened with weaker access takes the lock that its access allows; the
    // lock still counts as the kind asked for, as its writes fail on their own.
    if (outcome == Wait::Refused && error == EBADF)
        outcome = waitForLock(waiting, fd, F_RDLCK, perDescription_, error);
    if (outcome == Wait::TimedOut)
        throw RunTimeError(ErrorCode::PermissionDenied,
                           FailureCause{file.name_, EAGAIN,
                                        "stayed locked by another program for " + durationText(waiting.deadline)},
                           where);
    if (outcome == Wait::Refused)
        return;
    file_ = &file;
    fd_ = fd;
    file.lock_ = this;
    if (known)
        heldByThisThread().push_back(this);
}

RecordLock::~RecordLock()
{
    if (!file_)
        return;
    std::erase(heldByThisThread(), this);
    // A file closed since then has lost the lock with its descriptor, which may by now
    // belong to another file.
    if (!stillHolds())
        return;
    file_->lock_ = nullptr;
    tryLock(file_->lockWaiting(), fd_, F_UNLCK, perDescription_);
}

bool RecordLock::stillHolds() const
{
    return file_ && file_->lock_ == this && file_->fd_ == fd_;
}

bool openLocked(RecordFile& file, std::optional<RecordLock>& lock, const std::string& name, int recordLength,
                const FieldLayout& layout, RecordFile::WhenMissing missing, LockKind kind, SourcePlace where)
{
    // Each removal is another program's failed first write, so a few tries suffice.
    constexpr int Tries = 8;
    for (int attempt = 1;; ++attempt) {
        lock.reset();
        if (!file.open(name, recordLength, layout, missing, RecordFile::Access::ReadWrite, where))
            return false;
        lock.emplace(file, kind, where);
        if (file.stillNamed(where))
            return true;
        if (attempt == Tries) {
            lock.reset();
            file.close();
            throw RunTimeError(ErrorCode::PathFileAccessError,
                               FailureCause{name, 0, "removed each time it was opened"}, where);
        }
    }
}

}  // namespace tolvane
