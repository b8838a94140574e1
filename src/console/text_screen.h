#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// One character cell: a code page 437 code and its colours.
struct Cell {
    std::uint8_t code = 32;
    std::uint8_t foreground = 7;  // 0-15
    std::uint8_t background = 0;  // 0-7
    bool blink = false;

    bool operator==(const Cell&) const = default;
};

// Whether a line break follows a write.
enum class Break : bool { No = false, Yes = true };

// The 80 x 25 text screen as a plain grid of cells. It does no I/O: a backend shows
// the grid and plays the beeps that it counts.
class TextScreen {
public:
    static constexpr int Rows = 25;
    static constexpr int Columns = 80;

    TextScreen();

    void clear();
    void locate(int row, int column);
    void setColours(int foreground, int background);
    void write(std::string_view text, Break lineAfter = Break::No);
    void writeNumber(float value, Break lineAfter = Break::No);
    void writeFormatted(float value, std::string_view picture, Break lineAfter = Break::No);
    void writeBlanks(int count);
    void lineBreak();
    void beep();
    // For the run-time error report, which writes as a plain terminal does: every code
    // shown, no fit rule, each cell keeping its colours; a line break goes to the next
    // row, and on row 25 moves all 25 rows up.
    void writeAsTerminal(std::string_view text);
    void terminalLineBreak();

    // The codes that write does not put in a cell but acts on: bell, tab, the line and
    // page codes and the cursor moves. Inline, so the bank tool's rules share it without
    // linking the screen.
    static constexpr bool actsOn(std::uint8_t code)
    {
        return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
    }

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    // Row text as its codes, all 80 of them.
    std::string rowCodes(int row) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

    // Beeps asked for since the last call; the backend plays them.
    int takeBeeps();
    // Grows with every change of a cell, so a backend can skip unchanged frames.
    std::uint64_t version() const { return version_; }

private:
    static int index(int row, int column) { return (row - 1) * Columns + (column - 1); }
    void putCharacter(std::uint8_t code);
    void showCode(std::uint8_t code);
    void scrollUp();
    void blankRow(int row);
    void fit(std::size_t length);
    Cell currentCell(std::uint8_t code) const;

    std::array<Cell, Rows * Columns> cells_{};
    int row_ = 1;
    int column_ = 1;
    int foreground_ = 7;  // 0-31; 16 and above blink
    int background_ = 0;
    int beeps_ = 0;
    std::uint64_t version_ = 0;
};

// The number text: sign place, digits, one trailing blank.
std::string numberText(float value);
// The picture text of a value; "%" and the digits when it does not fit.
std::string pictureText(float value, std::string_view picture);
// The picture a score is written with.
std::string_view formatScore(float score);

}  // namespace tolvane
