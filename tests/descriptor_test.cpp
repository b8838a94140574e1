/*
 * Follows real descriptors through moves, reset and release, asking the kernel through fcntl
 * whether each number is still open.
 */
#include "base/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>

namespace tolvane {
namespace {

bool isOpenInProcess(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Descriptor, ClosesEachDescriptorOnceWhereverItMoves)
{
    // Kept outside the block so the number can still be checked after all three owners are
    // destroyed.
    int raw = -1;
    {
        Descriptor first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        raw = first.get();
        ASSERT_TRUE(first.isOpen());
        Descriptor second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.get(), raw);
        Descriptor third;
        third = std::move(second);
        EXPECT_FALSE(second.isOpen());
        EXPECT_TRUE(isOpenInProcess(raw));
    }
    EXPECT_FALSE(isOpenInProcess(raw));
}

TEST(Descriptor, ResetClosesTheOldOneAndReleaseKeepsItOpen)
{
    Descriptor held(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int old = held.get();
    // The new file is opened while the old one is still held, so the two numbers must differ.
    held.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_NE(held.get(), old);
    EXPECT_FALSE(isOpenInProcess(old));
    // After release the test owns the descriptor and has to close it itself.
    const int kept = held.release();
    EXPECT_FALSE(held.isOpen());
    EXPECT_TRUE(isOpenInProcess(kept));
    ::close(kept);
}

}  // namespace
}  // namespace tolvane
