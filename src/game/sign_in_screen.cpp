#include "game/sign_in_screen.h"

namespace tolvane {

// Placeholder until the full sign-in lands: the name prompt and ESC.
SignInOutcome SignInScreen::run(SignedInPlayer&)
{
    TextScreen& screen = console_.screen();
    header_.draw(screen);
    screen.setColours(4, 1);
    screen.locate(25, 1);
    screen.write("ESC - exit program");
    screen.setColours(7, 1);
    screen.locate(12, 1);
    screen.write("Please enter your name: ");
    LineEditor name(12, 25);
    name.draw(screen);
    for (;;) {
        switch (name.applyKey(waitForKey(console_))) {
        case EditOutcome::Edited: name.draw(screen); break;
        case EditOutcome::Ignored: break;
        case EditOutcome::Submitted: return SignInOutcome::FreshStart;
        case EditOutcome::Escape:
            screen.setColours(7, 0);
            screen.clear();
            roster_.close();
            console_.replaceProcess(CompanionProgram);
        }
    }
}

}  // namespace tolvane
