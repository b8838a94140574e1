#include "support/lock_probe.h"

#include <fcntl.h>

#include <gtest/gtest.h>

namespace tolvane::testing {

short lockSeenBy(int otherFd, short wanted)
{
    struct flock probe {};
    probe.l_type = wanted;
    probe.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(otherFd, F_OFD_GETLK, &probe), 0);
    return probe.l_type;
}

}  // namespace tolvane::testing
