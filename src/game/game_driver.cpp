#include "game/game_driver.h"

#include <new>

#include "game/game_state.h"
#include "game/hall_of_fame_screen.h"
#include "game/problem_turn.h"
#include "game/sign_in_screen.h"
#include "game/title_screen.h"
#include "records/player_roster.h"

namespace tolvane {

int GameDriver::run()
{
    const int status = play();
    events_.end();
    return status;
}

int GameDriver::play()
{
    try {
        TitleScreen(console_, events_).run();
        header_ = ScreenHeader(console_.clock().dateText());
        loop();
    } catch (const RunTimeError& error) {
        report(error);
        return 255;
    } catch (const std::bad_alloc&) {
        report(RunTimeError(ErrorCode::OutOfMemory));
        return 255;
    } catch (const InputEnded&) {
        closeFiles();
        return 0;
    }
    return 0;
}

void GameDriver::loop()
{
    PlayerRoster roster(rosterSlot_);
    TextScreen& screen = console_.screen();
    GameState state = GameState::FreshStart;
    for (;;) {
        switch (state) {
        case GameState::FreshStart:
            screen.setColours(7, 1);
            screen.clear();
            allDone_ = false;
            state = GameState::NamePrompt;
            break;
        case GameState::NamePrompt:
            closeFiles();
            switch (SignInScreen(console_, events_, header_, roster).run(player_)) {
            case SignInOutcome::NameAgain: state = GameState::NamePrompt; break;
            case SignInOutcome::FreshStart: state = GameState::FreshStart; break;
            case SignInOutcome::SignedIn: state = GameState::Problem; break;
            }
            break;
        case GameState::Problem:
            state = ProblemTurn(console_, events_, header_, roster, bank_).run(player_, allDone_);
            break;
        case GameState::HallOfFame:
            HallOfFameScreen(console_, events_, header_, hallOfFame_, resetting_).run(player_, allDone_);
            state = GameState::FreshStart;
            break;
        }
    }
}

void GameDriver::closeFiles()
{
    rosterSlot_.close();
    // The table's lock goes before its file, also after a failure that left it held.
    hallOfFame_.close();
    bank_.close();
}

void GameDriver::report(const RunTimeError& error)
{
    // The report goes over whatever screen the failure left, as a terminal writes.
    failure_ = error.diagnosis();
    TextScreen& screen = console_.screen();
    screen.terminalLineBreak();
    screen.writeAsTerminal(error.message() + " in " + "module " + "BRENNOX " + " at address " + error.address());
    screen.terminalLineBreak();
    closeFiles();
    if (!console_.interactive())
        return;
    screen.terminalLineBreak();
    screen.writeAsTerminal("Hit any key to return to system");
    try {
        // Told only once keys count, so that a key sent on the news is not dropped.
        console_.awaitAcknowledgement([this] { events_.waitFor(Awaited::Key); });
    } catch (const InputEnded&) {
        // The keys ran out during the wait: the report has been shown all the same.
    }
    screen.terminalLineBreak();
}

}  // namespace tolvane
