#pragma once

#include <string>

#include "base/run_time_error.h"
#include "console/console.h"
#include "console/event_sink.h"
#include "game/game_events.h"
#include "game/hall_reset_setting.h"
#include "game/screen_header.h"
#include "game/signed_in_player.h"
#include "records/hall_of_fame.h"
#include "records/problem_bank.h"
#include "records/record_directory.h"
#include "records/record_file.h"

namespace tolvane {

// What the game is started with beyond its console.
struct GameSetup {
    EventSink* events = nullptr;     // where the game's events go; none are told without
    bool hallResetWhenUnset = true;  // whether F1 resets the Hall of Fame when the class does not say
};

// The program's top level: the title, then the four states for ever. The one place
// that catches RunTimeError.
class GameDriver {
public:
    // `waiting` says how the record files' locks wait for other games' locks.
    explicit GameDriver(Console& console, const LockWaiting& waiting = {}, const GameSetup& setup = {})
        : console_(console), events_(setup.events), resetting_(here_, setup.hallResetWhenUnset)
    {
        rosterSlot_.setLockWaiting(waiting);
        levelSlot_.setLockWaiting(waiting);
        // A hang-up or a termination waits for a record being written, never tears it.
        rosterSlot_.setEndingHold(console.endingHold());
        levelSlot_.setEndingHold(console.endingHold());
    }

    // The exit status: 0 when the keys run out, 255 after a run-time error report.
    int run();
    // After a run-time error report, its failure as one line for standard error (see
    // RunTimeError::diagnosis); empty otherwise.
    const std::string& failure() const { return failure_; }

private:
    int play();
    void loop();
    void report(const RunTimeError& error);
    void closeFiles();

    Console& console_;
    GameEvents events_;
    RecordDirectory here_;  // the directory the game started in, where its files are
    RecordFile rosterSlot_{here_};
    RecordFile levelSlot_{here_};  // a level's bank or its Hall of Fame, one at a time
    ProblemBank bank_{levelSlot_};
    HallOfFame hallOfFame_{levelSlot_};
    HallResetSetting resetting_;
    ScreenHeader header_;
    SignedInPlayer player_;
    bool allDone_ = false;
    std::string failure_;
};

}  // namespace tolvane
