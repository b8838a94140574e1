/*
 * Polls before each pause, so a key already waiting returns without a sleep.
 */
#include "console/console.h"

namespace tolvane {

KeyPress waitForKey(Console& console)
{
    for (;;) {
        KeyPress key = console.poll();
        if (!key.empty())
            return key;
        console.pause();
    }
}

}  // namespace tolvane
