#pragma once

#include <cstdio>
#include <cstdlib>

namespace tolvane::fuzzing {

// A property every input must keep. A broken one aborts, which libFuzzer reports as a
// crash with the input, and which fails a replay.
inline void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

}  // namespace tolvane::fuzzing
