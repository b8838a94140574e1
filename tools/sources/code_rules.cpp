/*
 * Answers questions about single character codes: what the screen does with one, whether it only
 * looks like a blank, and why a player could not type it in an answer.
 */
#include "sources/code_rules.h"

#include "console/code_page.h"
#include "console/text_screen.h"

namespace tolvane {

std::string actionOf(std::uint8_t code)
{
    // The screen has the last word: a code it does not act on gets no text, even if the switch
    // names it.
    if (!TextScreen::actsOn(code)) return "";
    switch (code) {
    case 7: return "beeps";
    case 9: return "moves to the next tab column";
    case 10: return "breaks the line";
    case 11: return "moves the cursor to the top left corner";
    case 12: return "clears the screen";
    case 13: return "breaks the line";
    case 28: return "moves the cursor right";
    case 29: return "moves the cursor left";
    case 30: return "moves the cursor up";
    case 31: return "moves the cursor down";
    default: return "";
    }
}

bool isFalseBlank(std::uint8_t code) { return showsBlank(code) && code != ' '; }

AnswerCharFault answerCharFault(std::uint8_t code)
{
    // Stands before the range test, which would otherwise report a blank (32) as Untypeable.
    if (code == ' ') return AnswerCharFault::Blank;
    if (code >= 'a' && code <= 'z') return AnswerCharFault::SmallLetter;
    if (code < 33 || code > 126) return AnswerCharFault::Untypeable;
    return AnswerCharFault::None;
}

}  // namespace tolvane
