#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/text_screen.h"

namespace tolvane::testing {

// The text cut or padded to exactly `width` bytes.
std::string padded(std::string_view text, std::size_t width, char fill = ' ');

// One 1679-byte bank record: up to 21 lines, each padded to 79 blanks, and the answer
// field, padded with blanks to 20 bytes unless it is given whole.
std::string bankRecord(const std::vector<std::string>& lines, std::string_view answerField);
// A bank of problems that differ by their second line, "Problem <n>", all with one answer.
std::string numberedBank(int problems, std::string_view answer);

// One 212-byte roster record.
std::string rosterRecord(std::string_view name, std::string_view map, float score, char level);
// A map with "D" at the given problem numbers and "X" elsewhere.
std::string mapWithDone(const std::vector<int>& done);

// One 66-byte Hall of Fame record, with the two spaces after the score.
std::string fameRecord(std::string_view name, float score, std::string_view date);
// A record as a read past the end leaves it once saved: zero bytes but the spaces.
std::string neverWrittenFameRecord();

// Whether cells `first` to `last` of a row all have these colours.
::testing::AssertionResult coloursAre(const TextScreen& screen, int row, int first, int last,
                                      int foreground, int background, bool blink = false);

}  // namespace tolvane::testing
