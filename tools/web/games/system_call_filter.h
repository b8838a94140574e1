#pragma once

#include <sys/types.h>

namespace tolvane {

// Confines the calling process, and whatever it runs, to the system calls a game and
// its companion program make: files, its terminal, memory, time, signals to its own
// group, its own children and exec. No sockets, no tracing or reading another process,
// no namespaces, mounts or kernel modules; a call outside the list fails (ENOSYS, so
// that the C library falls back to an older call where it has one). Sets
// no-new-privileges first, which the filter needs. `leader` is the game's own process
// group, the only one it may signal. Async-signal-safe, for the child between fork and
// exec; false when the kernel refuses.
bool confineGame(pid_t leader);

}  // namespace tolvane
