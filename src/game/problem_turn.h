/*
 * Declares one problem's turn as a run that returns the next GameState, with private steps that
 * share the answer field and the counters kept as members.
 */
#pragma once

#include <cstdint>

#include "console/console.h"
#include "game/game_events.h"
#include "game/game_state.h"
#include "game/line_editor.h"
#include "game/screen_header.h"
#include "game/signed_in_player.h"
#include "records/player_roster.h"
#include "records/problem_bank.h"

namespace tolvane {

// Row 25 of the problem screen.
inline constexpr const char* ProblemStatusText =
    "Problem                Your total score so far is           F1 - Skip problem";

// One problem, from the draw to the question whether to go on.
class ProblemTurn {
public:
    ProblemTurn(Console& console, GameEvents& events, const ScreenHeader& header, PlayerRoster& roster,
                ProblemBank& bank)
        : console_(console), events_(events), header_(header), roster_(roster), bank_(bank) {}

    GameState run(SignedInPlayer& player, bool& allDone);

private:
    enum class Ending { Right, Skipped, Quit };

    GameState noProblems();
    void drawScreen(const SignedInPlayer& player, const Problem& problem);
    void drawPrompt();
    // The player is const here, so the outcome leaves only as an Ending; finish and takeBack
    // receive the player by non-const reference and can change it.
    Ending answer(const SignedInPlayer& player, const Problem& problem);
    GameState finish(SignedInPlayer& player, bool& allDone, const Problem& problem, Ending ending);
    static bool takeBack(SignedInPlayer& player, const SaveResult& saved);
    void drawStatus(float problemNumber, float score, int scoreColumn);
    GameState askToGoOn();

    // The five references are borrowed from the constructor's caller, so the objects behind them
    // must outlive the turn.
    Console& console_;
    GameEvents& events_;
    const ScreenHeader& header_;
    PlayerRoster& roster_;
    ProblemBank& bank_;
    // Row 24, column 14, one row above the status text; unlike the references, the editor belongs
    // to this turn.
    LineEditor field_{24, 14};
    std::int32_t number_ = 0;
    float count_ = 0;
    int tries_ = 0;
};

}  // namespace tolvane
