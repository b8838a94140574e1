#pragma once

#include <filesystem>
#include <string>

namespace tolvane {

// The characters besides the digits that the answers of a class's banks use, for the
// page's answer pad: each once, in UTF-8, the usual ones first in the order ".-/:" and
// any others after them in code page order.
struct AnswerCharacters {
    std::string characters;
    std::string trouble;  // not empty: a bank could not be read, and why (what was read still counts)
};

// Reads both levels' banks in the class directory (a missing one adds nothing), at most
// so many records each that no file's size sets the time it takes.
AnswerCharacters answerCharacters(const std::filesystem::path& classDirectory);

}  // namespace tolvane
