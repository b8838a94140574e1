#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "game/game_events.h"
#include "game/line_editor.h"
#include "game/screen_header.h"
#include "game/signed_in_player.h"
#include "records/player_roster.h"

namespace tolvane {

enum class SignInOutcome { NameAgain, FreshStart, SignedIn };

// The name prompt, the lookup, and the level choice of a new player. ESC at the
// name prompt hands over to the companion program and does not come back.
class SignInScreen {
public:
    static constexpr const char* CompanionProgram = "./vendora";

    SignInScreen(Console& console, GameEvents& events, const ScreenHeader& header, PlayerRoster& roster)
        : console_(console), events_(events), header_(header), roster_(roster) {}

    SignInOutcome run(SignedInPlayer& player);

private:
    void drawPrompt();
    void leave();
    SignInOutcome lookUp(const std::string& typed, SignedInPlayer& player);
    void greet(const std::string& typed, const char* greeting, float score, int row);
    SignInOutcome severalMatch();
    static void signIn(const std::string& typed, std::int32_t record, const PlayerRecord& stored,
                       SignedInPlayer& player);
    SignInOutcome registerNew(const std::string& typed, SignedInPlayer& player);

    Console& console_;
    GameEvents& events_;
    const ScreenHeader& header_;
    PlayerRoster& roster_;
    LineEditor name_{12, 25};
};

}  // namespace tolvane
