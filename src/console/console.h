#pragma once

#include <functional>
#include <string>

#include "base/ending_hold.h"
#include "console/chance_source.h"
#include "console/game_clock.h"
#include "console/keyboard.h"
#include "console/text_screen.h"

namespace tolvane {

// Thrown by a poll when redirected or scripted keys run out: the program ends quietly.
struct InputEnded {};

// What a screen needs of the machine: the screen, the keys, the clock and chance.
class Console {
public:
    virtual ~Console() = default;

    virtual TextScreen& screen() = 0;
    virtual GameClock& clock() = 0;
    virtual ChanceSource& chance() = 0;

    // Shows the screen, then takes the oldest waiting key; never waits. Throws
    // InputEnded at the end of redirected input.
    virtual KeyPress poll() = 0;
    // Called by a wait loop after a poll that found nothing: shows the screen, then
    // sleeps until input comes or the clock's next second, so that waiting never spins.
    virtual void pause() = 0;
    // True when both the keyboard and the screen are the terminal.
    virtual bool interactive() const = 0;
    // Shows the screen, restores the terminal and replaces this process by the
    // program file `path` of the current directory with the program's own arguments.
    // Comes back only by throwing RunTimeError.
    [[noreturn]] virtual void replaceProcess(const std::string& path) = 0;
    // The run-time error report's pause and key wait: drops waiting keys, runs
    // `onceAwaiting` (a key typed from then on counts), waits for one key and drops
    // what came meanwhile.
    virtual void awaitAcknowledgement(const std::function<void()>& onceAwaiting) = 0;
    // What holds the program's ending off while a record file is written; null where
    // nothing can end the program from outside.
    virtual EndingHold* endingHold() { return nullptr; }
};

// Polls until a key comes.
KeyPress waitForKey(Console& console);

}  // namespace tolvane
