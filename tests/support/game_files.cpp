/*
 * Builds fixed-width records in memory for tests and checks the colours of screen cells. The
 * record builders cut or fill text through one padding helper, so a field of any length leaves the
 * fields after it at their offsets. A bank is its records joined end to end with nothing between
 * them.
 */
#include "support/game_files.h"

#include "records/record_file.h"

namespace tolvane::testing {

std::string padded(std::string_view text, std::size_t width, char fill)
{
    std::string out(text.substr(0, width));
    out.resize(width, fill);
    return out;
}

std::string bankRecord(const std::vector<std::string>& lines, std::string_view answerField)
{
    std::string record;
    // The size is 21 x 79 + 20 = 1679 bytes whatever is given: missing lines become blanks and
    // lines past the 21st are left out.
    for (std::size_t line = 0; line < 21; ++line)
        record += padded(line < lines.size() ? lines[line] : "", 79);
    return record + padded(answerField, 20);
}

std::string numberedBank(int problems, std::string_view answer)
{
    std::string bank;
    for (int n = 1; n <= problems; ++n)
        bank += bankRecord({"", "   Problem " + std::to_string(n), "   How much is 6 x 7?"}, answer);
    return bank;
}

std::string rosterRecord(std::string_view name, std::string_view map, float score, char level)
{
    // A short map is filled up with "X", so an empty one means no problem done.
    return padded(name, 30) + padded(map, 175, 'X') + encodeSingle(score) + "  " + std::string(1, level);
}

std::string mapWithDone(const std::vector<int>& done)
{
    std::string map(175, 'X');
    // Problem numbers run from 1 to 175, so number 1 marks byte 0.
    for (int n : done)
        map[std::size_t(n - 1)] = 'D';
    return map;
}

std::string fameRecord(std::string_view name, float score, std::string_view date)
{
    return padded(name, 50) + encodeSingle(score) + "  " + padded(date, 10);
}

std::string neverWrittenFameRecord()
{
    return std::string(50, '\0') + std::string(4, '\0') + "  " + std::string(10, '\0');
}

::testing::AssertionResult coloursAre(const TextScreen& screen, int row, int first, int last,
                                      int foreground, int background, bool blink)
{
    // Stops at the first cell that differs, which is the one the message names.
    for (int column = first; column <= last; ++column) {
        const Cell& cell = screen.cell(row, column);
        if (cell.foreground != foreground || cell.background != background || cell.blink != blink)
            return ::testing::AssertionFailure()
                   << "row " << row << ", column " << column << " is " << int(cell.foreground) << " on "
                   << int(cell.background) << (cell.blink ? " blinking" : "") << ", not " << foreground
                   << " on " << background << (blink ? " blinking" : "");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tolvane::testing
