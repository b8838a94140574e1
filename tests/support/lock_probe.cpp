/*
 * Probes and holds locks that belong to an open file description, so two opens conflict even
 * inside one process.
 */
#include "support/lock_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tolvane::testing {

short lockSeenBy(int otherFd, short wanted)
{
    // Start and length stay zero, which covers the file to its end; these lock commands also
    // require a zero l_pid.
    struct flock probe {};
    probe.l_type = wanted;
    probe.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(otherFd, F_OFD_GETLK, &probe), 0);
    return probe.l_type;
}

LockHeldElsewhere::LockHeldElsewhere(const std::string& name, short type)
{
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_GE(fd_, 0) << name;
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &request), 0) << name;
}

LockHeldElsewhere::~LockHeldElsewhere()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace tolvane::testing
