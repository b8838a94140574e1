#include "records/record_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "support/lock_probe.h"

namespace tolvane {
namespace {

using RecordLockTest = testing::ScratchDir;

using testing::lockSeenBy;

TEST_F(RecordLockTest, AChangeShutsOutEveryOtherOpenUntilItEnds)
{
    RecordFile file;
    file.open("data.rec", 10, {10});
    int other = ::open("data.rec", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    {
        RecordLock lock(file);
        EXPECT_TRUE(lock.held());
        EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_WRLCK);
    }
    EXPECT_EQ(lockSeenBy(other, F_WRLCK), F_UNLCK);
    ::close(other);
}

TEST_F(RecordLockTest, ReadersShareAndShutOutAChange)
{
    RecordFile file;
    file.open("data.rec", 10, {10});
    int other = ::open("data.rec", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    {
        RecordLock lock(file, RecordLock::Kind::Read);
        EXPECT_TRUE(lock.held());
        EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_UNLCK);
        EXPECT_EQ(lockSeenBy(other, F_WRLCK), F_RDLCK);
    }
    ::close(other);
}

// A tool holds the lock around a store's change, which takes its own: the inner one
// must not end the outer one's hold when it goes.
TEST_F(RecordLockTest, ALockInsideAnotherLeavesItHeld)
{
    RecordFile file;
    file.open("data.rec", 10, {10});
    int other = ::open("data.rec", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    {
        RecordLock outer(file);
        {
            RecordLock inner(file);
            EXPECT_FALSE(inner.held());
        }
        EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_WRLCK);
    }
    EXPECT_EQ(lockSeenBy(other, F_WRLCK), F_UNLCK);
    ::close(other);
}

TEST_F(RecordLockTest, AClosedFileGoesOnUnlocked)
{
    RecordFile file;
    RecordLock lock(file);
    EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace tolvane
