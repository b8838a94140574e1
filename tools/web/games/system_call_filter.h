#pragma once

#include <sys/types.h>

namespace tolvane {

// Confines the calling process, and whatever it runs, to the system calls a game and
// its companion program make: files, its terminal, memory, time, signals to its own
// group, its own children and exec. No sockets, no tracing or reading another process,
// no namespaces, mounts or kernel modules; a call outside the list fails (ENOSYS, so
// that the C library falls back to an older call where it has one). `leader` is the
// game's own process group, the only one it may signal. Needs no-new-privileges
// (forbidNewPrivileges) first. Both are async-signal-safe, for the child between fork
// and exec; false when the kernel refuses.
bool confineGame(pid_t leader);
bool forbidNewPrivileges();

}  // namespace tolvane
