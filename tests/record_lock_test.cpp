#include "records/record_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "support/lock_probe.h"

namespace tolvane {
namespace {

using RecordLockTest = testing::ScratchDir;

using testing::lockSeenBy;

// What another open of the file runs into while a lock is held, and once each lock ends.
// A tool holds the lock around a store's change, which takes its own, so a lock inside
// another (through the same open, or a second open of the same file, which is one file to
// its locks) adds nothing and must not end the outer one's hold when it goes; a change
// inside a read would run shared with other readers, so it is refused at once.
TEST_F(RecordLockTest, EachNestingHoldsWhatTheOuterLockHolds)
{
    using Kind = RecordLock::Kind;
    enum class Through { SameOpen, SecondOpen };
    struct Case {
        const char* name;
        Kind outer;
        std::optional<Kind> inner;
        Through through;
        short held;  // the lock another open sees throughout; F_UNLCK: the inner one is refused
    };
    const Case cases[] = {
        {"a change alone", Kind::Change, std::nullopt, Through::SameOpen, F_WRLCK},
        {"a read alone", Kind::Read, std::nullopt, Through::SameOpen, F_RDLCK},
        {"a change in a change", Kind::Change, Kind::Change, Through::SameOpen, F_WRLCK},
        {"a read in a change", Kind::Change, Kind::Read, Through::SameOpen, F_WRLCK},
        {"a read in a read", Kind::Read, Kind::Read, Through::SameOpen, F_RDLCK},
        {"a change in a read", Kind::Read, Kind::Change, Through::SameOpen, F_UNLCK},
        {"a change in a change, opened twice", Kind::Change, Kind::Change, Through::SecondOpen, F_WRLCK},
        {"a read in a change, opened twice", Kind::Change, Kind::Read, Through::SecondOpen, F_WRLCK},
        {"a read in a read, opened twice", Kind::Read, Kind::Read, Through::SecondOpen, F_RDLCK},
        {"a change in a read, opened twice", Kind::Read, Kind::Change, Through::SecondOpen, F_UNLCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFile first, second;
        first.open("data.rec", 10, {10});
        second.open("./data.rec", 10, {10});
        RecordFile& inside = c.through == Through::SameOpen ? first : second;
        const int other = ::open("data.rec", O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        // Readers share: only a change shuts another reader out.
        const short seenByAReader = c.outer == Kind::Change ? F_WRLCK : F_UNLCK;
        {
            RecordLock outer(first, c.outer);
            EXPECT_TRUE(outer.held());
            if (c.inner && c.held == F_UNLCK) {
                EXPECT_THROW(RecordLock inner(inside, *c.inner), std::logic_error);
            } else if (c.inner) {
                RecordLock inner(inside, *c.inner);
                EXPECT_FALSE(inner.held());
                EXPECT_EQ(lockSeenBy(other, F_WRLCK), c.held);
            }
            EXPECT_EQ(lockSeenBy(other, F_WRLCK), c.outer == Kind::Change ? F_WRLCK : F_RDLCK);
            EXPECT_EQ(lockSeenBy(other, F_RDLCK), seenByAReader);
        }
        EXPECT_EQ(lockSeenBy(other, F_WRLCK), F_UNLCK);
        ::close(other);
    }
}

// The system's lock call as a system without locks of an open file description
// has it: those commands are unknown, process locks work. It keeps the commands used.
struct ProcessLocksOnly {
    std::vector<int>* commands;

    int operator()(int fd, int command, struct flock* request) const
    {
        commands->push_back(command);
        if (command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK) {
            errno = EINVAL;
            return -1;
        }
        return ::fcntl(fd, command, request);
    }
};

// Process locks belong to the whole process: the unlock of a nested lock, through
// either open of the file, would end the outer one's hold.
TEST_F(RecordLockTest, WithProcessLocksANestedLockLeavesTheOuterHeld)
{
    std::vector<int> commands;
    RecordFile first, second;
    for (RecordFile* file : {&first, &second}) {
        file->setLockWaiting({std::chrono::seconds(1), ProcessLocksOnly{&commands}});
        file->open("data.rec", 10, {10});
    }
    int other = ::open("data.rec", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    for (RecordFile* inside : {&first, &second}) {
        {
            RecordLock outer(first);
            EXPECT_TRUE(outer.held());
            {
                RecordLock inner(*inside, RecordLock::Kind::Read);
                EXPECT_FALSE(inner.held());
            }
            EXPECT_EQ(lockSeenBy(other, F_RDLCK), F_WRLCK);
        }
        EXPECT_EQ(lockSeenBy(other, F_WRLCK), F_UNLCK);
    }
    EXPECT_EQ(std::count(commands.begin(), commands.end(), F_SETLK), 4) << "two locks and two unlocks";
    ::close(other);
}

// Another program's lock is waited for until the file's deadline, with the system's
// locks of either sort, and the failure names the file and says it stayed locked.
TEST_F(RecordLockTest, AWaitEndsAtTheDeadlineWithoutSpinning)
{
    for (bool processLocks : {false, true}) {
        std::vector<int> commands;
        RecordFile file;
        LockWaiting waiting{std::chrono::milliseconds(120), {}};
        if (processLocks)
            waiting.call = ProcessLocksOnly{&commands};
        else
            waiting.call = [&](int fd, int command, struct flock* request) {
                commands.push_back(command);
                return ::fcntl(fd, command, request);
            };
        file.setLockWaiting(waiting);
        file.open("data.rec", 10, {10});
        testing::LockHeldElsewhere held("data.rec", F_RDLCK);
        try {
            RecordLock lock(file);
            ADD_FAILURE() << "the lock was taken although another holds the file";
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.code(), ErrorCode::PermissionDenied);
            EXPECT_EQ(e.diagnosis(), "data.rec: stayed locked by another program for 120 ms");
        }
        EXPECT_GE(commands.size(), 2u) << "it tried again";
        EXPECT_LT(commands.size(), 60u) << "it sleeps between tries";
        RecordLock reader(file, RecordLock::Kind::Read);
        EXPECT_TRUE(reader.held()) << "readers share";
        EXPECT_EQ(file.heldLock(), RecordLock::Kind::Read);
    }
}

TEST_F(RecordLockTest, ALockFreedDuringTheWaitIsTaken)
{
    RecordFile file;
    file.open("data.rec", 10, {10});
    std::optional<testing::LockHeldElsewhere> held(std::in_place, "data.rec", F_WRLCK);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        held.reset();
    });
    RecordLock lock(file);
    other.join();
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(file.heldLock(), RecordLock::Kind::Change);
}

TEST_F(RecordLockTest, AClosedFileGoesOnUnlocked)
{
    RecordFile file;
    RecordLock lock(file);
    EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace tolvane
