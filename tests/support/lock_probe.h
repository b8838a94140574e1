#pragma once

namespace tolvane::testing {

// The type of lock (F_RDLCK, F_WRLCK) that a whole-file lock of type `wanted` taken
// through the descriptor `otherFd` would run into; F_UNLCK for none.
short lockSeenBy(int otherFd, short wanted);

}  // namespace tolvane::testing
