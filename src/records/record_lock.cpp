#include "records/record_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace tolvane {

namespace {

// Waits for a whole-file lock. Locks owned by the open file description come first:
// unlike process locks, they are not dropped when another descriptor of the same file
// closes, and they order two descriptors of one process too.
bool lockWhole(int fd, short type, bool& perDescription)
{
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
#ifdef F_OFD_SETLKW
    int result;
    do
        result = ::fcntl(fd, F_OFD_SETLKW, &request);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        perDescription = true;
        return true;
    }
    if (errno != EINVAL)
        return false;
#endif
    request.l_pid = 0;
    int fallback;
    do
        fallback = ::fcntl(fd, F_SETLKW, &request);
    while (fallback != 0 && errno == EINTR);
    perDescription = false;
    return fallback == 0;
}

}  // namespace

RecordLock::RecordLock(const RecordFile& file, Kind kind)
{
    int fd = file.fd_;
    if (fd < 0 || file.locked_)
        return;
    // A file opened with weaker access takes the lock that its access allows.
    bool locked = kind == Kind::Change && lockWhole(fd, F_WRLCK, perDescription_);
    if (!locked && (kind == Kind::Read || errno == EBADF))
        locked = lockWhole(fd, F_RDLCK, perDescription_);
    if (locked) {
        file_ = &file;
        fd_ = fd;
        file.locked_ = true;
    }
}

RecordLock::~RecordLock()
{
    // A file closed since then has lost the lock with its descriptor, which may by now
    // belong to another file.
    if (!file_ || !file_->locked_ || file_->fd_ != fd_)
        return;
    file_->locked_ = false;
    struct flock release {};
    release.l_type = F_UNLCK;
    release.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (perDescription_) {
        ::fcntl(fd_, F_OFD_SETLK, &release);
        return;
    }
#endif
    ::fcntl(fd_, F_SETLK, &release);
}

}  // namespace tolvane
