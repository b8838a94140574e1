#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

// What a code page 437 code does when the screen writes it instead of showing it
// ("beeps", "breaks the line" ...), or an empty text for a code that is shown.
std::string actionOf(std::uint8_t code);

// Codes that the screen shows as an empty cell although they are not a blank.
bool isFalseBlank(std::uint8_t code);

// Why an answer character can never be matched by what the player types.
enum class AnswerCharFault {
    None,
    Blank,        // the game drops a leading blank, and an answer never holds one
    SmallLetter,  // the game turns typed letters into capitals before comparing
    Untypeable,   // not a printable ASCII character
};
AnswerCharFault answerCharFault(std::uint8_t code);

}  // namespace tolvane
