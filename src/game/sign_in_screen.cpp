#include "game/sign_in_screen.h"

#include <cstddef>

#include "game/key_choice.h"
#include "game/screen_writing.h"
#include "records/level.h"

namespace tolvane {

SignInOutcome SignInScreen::run(SignedInPlayer& player)
{
    drawPrompt();
    for (;;) {
        switch (name_.applyKey(waitForKey(console_))) {
        case EditOutcome::Edited:
            name_.draw(console_.screen());
            break;
        case EditOutcome::Ignored:
            break;
        case EditOutcome::Escape:
            leave();
            break;
        case EditOutcome::Submitted:
            return lookUp(name_.text(), player);
        }
    }
}

void SignInScreen::drawPrompt()
{
    TextScreen& screen = console_.screen();
    header_.draw(screen);
    writeAt(screen, 25, 1, 4, 1, "ESC - exit program");
    writeAt(screen, 12, 1, 7, 1, "Please enter your name: ");
    name_.reset();
    name_.draw(screen);
    events_.waitFor(Awaited::Name);
}

// The companion program takes over this process; a hand-over that fails (no such file,
// not a program, no right to run it) comes back as a RunTimeError shown on the cleared
// screen.
void SignInScreen::leave()
{
    TextScreen& screen = console_.screen();
    screen.setColours(7, 0);
    screen.clear();
    roster_.close();
    // The game ends here unless the hand-over fails, which its report then tells.
    events_.end();
    console_.replaceProcess(CompanionProgram);
}

SignInOutcome SignInScreen::lookUp(const std::string& typed, SignedInPlayer& player)
{
    roster_.open();
    RosterMatch match = roster_.findPlayer(typed);
    if (match.ambiguous())
        return severalMatch();
    if (match.matches > 0) {
        signIn(typed, match.last, match.player, player);
        greet(typed, " has been found. Your total score so far is ", player.score, 12);
        events_.signedIn(player.level, player.score, typed);
        return SignInOutcome::SignedIn;
    }
    return registerNew(typed, player);
}

SignInOutcome SignInScreen::severalMatch()
{
    TextScreen& screen = console_.screen();
    writeAt(screen, 22, 1, 4, 1, "Error - More than one entry matching what you have typed was found.");
    blankAt(screen, 12, 1, 7, 1, 78);
    return SignInOutcome::NameAgain;
}

void SignInScreen::signIn(const std::string& typed, std::int32_t record, const PlayerRecord& stored,
                          SignedInPlayer& player)
{
    player = SignedInPlayer{typed, record, stored.level, stored.score, doneCount(stored.progress), stored.progress,
                            stored.name};
}

// The found and added screens: the typed name, the greeting and the total, each its
// own text, so that a long name pushes the greeting to the next row.
void SignInScreen::greet(const std::string& typed, const char* greeting, float score, int row)
{
    TextScreen& screen = console_.screen();
    screen.setColours(7, 1);
    screen.clear();
    header_.draw(screen);
    writeAt(screen, 25, 1, 4, 1, "ESC - exit");
    writeAt(screen, row, 1, 7, 1, typed);
    screen.write(greeting);
    screen.writeFormatted(score, formatScore(score));
}

SignInOutcome SignInScreen::registerNew(const std::string& typed, SignedInPlayer& player)
{
    constexpr auto levels = Level::all();
    player = SignedInPlayer{typed, 0, levels[0].code(), 0.0f, 0, ProgressMap(ProgressLength, 'X'), ""};
    greet(typed, " has been added. Your total score so far is ", player.score, 10);

    TextScreen& screen = console_.screen();
    writeAt(screen, 14, 28, 7, 1, "Please choose your level");
    for (std::size_t k = 0; k < levels.size(); ++k) {
        writeAt(screen, 16 + int(k), 33, 15, 1, std::string(1, char('1' + k)));
        writeAt(screen, 16 + int(k), 34, 7, 1, ") " + std::string(levels[k].label()));
        events_.choice(char('1' + k), levels[k].label());
    }
    events_.waitFor(Awaited::Level);

    for (;;) {
        KeyPress key = waitForKey(console_);
        if (isEscape(key))
            return SignInOutcome::FreshStart;
        const std::string& text = key.text();
        if (text.size() == 1 && text[0] >= '1' && std::size_t(text[0] - '1') < levels.size()) {
            player.level = levels[std::size_t(text[0] - '1')].code();
            break;
        }
    }
    Registration registration = roster_.addPlayer(typed, player.level);
    if (registration.record == 0) {
        // Others registered names that this one begins meanwhile: the prompt comes back
        // with the message it gives for such a name, on a screen without the level choice.
        screen.setColours(7, 1);
        screen.clear();
        return severalMatch();
    }
    signIn(typed, registration.record, registration.player, player);
    events_.signedIn(player.level, player.score, typed);
    return SignInOutcome::SignedIn;
}

}  // namespace tolvane
