#pragma once

#include <string>

namespace tolvane::testing {

// The type of lock (F_RDLCK, F_WRLCK) that a whole-file lock of type `wanted` taken
// through the descriptor `otherFd` would run into; F_UNLCK for none.
short lockSeenBy(int otherFd, short wanted);

// A whole-file lock of `type` (F_RDLCK, F_WRLCK) on the named file, held through an
// open of its own as another program would hold it, until destruction. The stores'
// locks in this process run into it as into another program's.
class LockHeldElsewhere {
public:
    LockHeldElsewhere(const std::string& name, short type);
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
    ~LockHeldElsewhere();

private:
    int fd_ = -1;
};

}  // namespace tolvane::testing
