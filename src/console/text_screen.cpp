/*
 * Turns text and numbers into coloured cells on an 80 by 25 grid. write and its number forms pass
 * codes to putCharacter, which acts on a code or hands it to showCode, and showCode stores a cell
 * at the cursor and raises version_. The column may rest at 81 after a full row; the break then
 * waits for the next code. An ordinary line break scrolls rows 1 to 24 at most, while
 * writeAsTerminal and terminalLineBreak use all 25.
 */
#include "console/text_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/run_time_error.h"

namespace tolvane {

TextScreen::TextScreen()
{
    cells_.fill(currentCell(32));
}

Cell TextScreen::currentCell(std::uint8_t code) const
{
    // The low four bits are the colour and 16 or more means blink: 31 becomes colour 15, blinking.
    return Cell{code, std::uint8_t(foreground_ & 15), std::uint8_t(background_), foreground_ >= 16};
}

void TextScreen::clear()
{
    cells_.fill(currentCell(32));
    row_ = 1;
    column_ = 1;
    ++version_;
}

void TextScreen::locate(int row, int column)
{
    if (row < 1 || row > Rows || column < 1 || column > Columns)
        throw RunTimeError(ErrorCode::IllegalFunctionCall);
    row_ = row;
    column_ = column;
}

void TextScreen::setColours(int foreground, int background)
{
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        throw RunTimeError(ErrorCode::IllegalFunctionCall);
    foreground_ = foreground;
    // Cells have eight backgrounds; the upper eight fold onto them.
    background_ = background & 7;
}

void TextScreen::write(std::string_view text, Break lineAfter)
{
    fit(text.size());
    for (char c : text)
        putCharacter(std::uint8_t(c));
    if (lineAfter == Break::Yes)
        lineBreak();
}

void TextScreen::writeNumber(float value, Break lineAfter)
{
    write(numberText(value), lineAfter);
}

void TextScreen::writeFormatted(float value, std::string_view picture, Break lineAfter)
{
    for (char c : pictureText(value, picture))
        putCharacter(std::uint8_t(c));
    if (lineAfter == Break::Yes)
        lineBreak();
}

void TextScreen::writeBlanks(int count)
{
    for (int i = 0; i < count; ++i)
        showCode(32);
}

void TextScreen::fit(std::size_t length)
{
    // The column is 1 to 81, so this is 0 to 80 and the cast below cannot wrap. At column 79 two
    // places are left, so a text of three codes starts on the next row. At column 1 a long text
    // stays and wraps.
    const int left = Columns + 1 - column_;
    if (length > std::size_t(left) && column_ != 1)
        lineBreak();
}

void TextScreen::putCharacter(std::uint8_t code)
{
    switch (code) {
    case 7:
        beep();
        return;
    case 9:
        // One blank is written in any case, so a tab at a stop goes on to the next: column 8 moves
        // to 9, column 9 to 17.
        showCode(32);
        while ((column_ - 1) % 8 != 0)
            showCode(32);
        return;
    case 10:
    case 13:
        lineBreak();
        return;
    case 11:
        row_ = 1;
        column_ = 1;
        return;
    case 12:
        clear();
        return;
    case 28:
        // At the right edge the cursor goes to the next row only above row 24; on rows 24 and 25
        // it stays at column 80.
        if (column_ < Columns)
            ++column_;
        else if (row_ < 24) {
            ++row_;
            column_ = 1;
        } else
            column_ = Columns;
        return;
    case 29:
        if (column_ > 1)
            column_ = std::min(column_ - 1, Columns);
        else if (row_ != 1 && row_ != Rows) {
            --row_;
            column_ = Columns;
        }
        return;
    case 30:
        if (row_ != 1 && row_ != Rows)
            --row_;
        return;
    case 31:
        if (row_ < 24)
            ++row_;
        return;
    default:
        showCode(code);
    }
}

void TextScreen::showCode(std::uint8_t code)
{
    // The break is made here and not after column 80, so a row, row 25 too, can be filled to its
    // end without a scroll.
    if (column_ > Columns)
        lineBreak();
    cells_[index(row_, column_)] = currentCell(code);
    ++column_;
    ++version_;
}

void TextScreen::lineBreak()
{
    column_ = 1;
    if (row_ < 24) {
        ++row_;
        return;
    }
    // Reached from row 24 and from row 25, so a break on the bottom row also scrolls the rows
    // above and leaves the cursor on row 24.
    row_ = 24;
    scrollUp();
}

void TextScreen::scrollUp()
{
    for (int row = 1; row < 24; ++row)
        for (int column = 1; column <= Columns; ++column)
            cells_[index(row, column)] = cells_[index(row + 1, column)];
    blankRow(24);
}

void TextScreen::blankRow(int row)
{
    for (int column = 1; column <= Columns; ++column)
        cells_[index(row, column)] = currentCell(32);
    ++version_;
}

void TextScreen::writeAsTerminal(std::string_view text)
{
    for (char c : text) {
        if (column_ > Columns)
            terminalLineBreak();
        cells_[index(row_, column_)].code = std::uint8_t(c);
        ++column_;
        ++version_;
    }
}

void TextScreen::terminalLineBreak()
{
    column_ = 1;
    if (row_ < Rows) {
        ++row_;
        return;
    }
    // The row that comes in takes the colours under the cursor, as a terminal's scroll does.
    Cell fill = cell(Rows, 1);
    fill.code = 32;
    std::copy(cells_.begin() + Columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - Columns, cells_.end(), fill);
    ++version_;
}

void TextScreen::beep()
{
    ++beeps_;
}

int TextScreen::takeBeeps()
{
    int beeps = beeps_;
    beeps_ = 0;
    return beeps;
}

std::string TextScreen::rowCodes(int row) const
{
    std::string codes;
    codes.reserve(Columns);
    for (int column = 1; column <= Columns; ++column)
        codes += char(cell(row, column).code);
    return codes;
}

std::string numberText(float value)
{
    const double v = value;
    std::string text = std::signbit(v) && v != 0 ? "-" : " ";
    const double size = std::fabs(v);
    char digits[32];
    // Whole values below ten million are written in full. 10000000 comes out as 1E+07, and 0.5 as
    // .5 once its zero is dropped.
    if (size < 1e7 && size == std::floor(size))
        std::snprintf(digits, sizeof digits, "%.0f", size);
    else
        std::snprintf(digits, sizeof digits, "%.7G", size);
    std::string d = digits;
    // Fractions drop their leading zero, as a BASIC listing writes them.
    if (d.size() > 1 && d[0] == '0' && d[1] == '.')
        d.erase(0, 1);
    return text + d + " ";
}

namespace {

std::string groupThousands(const std::string& digits)
{
    std::string grouped;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        grouped += digits[i];
        // A comma follows when the digits still to come are a multiple of three: 1234567 becomes
        // 1,234,567.
        const std::size_t rest = n - 1 - i;
        if (rest > 0 && rest % 3 == 0)
            grouped += ',';
    }
    return grouped;
}

}  // namespace

std::string pictureText(float value, std::string_view picture)
{
    const std::size_t places = picture.size();
    const bool commas = picture.find(',') != std::string_view::npos;
    const double v = value;
    // Stored scores are not checked, so a score may be any float.
    if (!std::isfinite(v))
        return std::isnan(v) ? "%NAN" : (v < 0 ? "%-INF" : "%INF");
    const double rounded = std::round(v);  // halves away from zero
    char digits[64];
    // The sign waits until the digits are grouped, and -0.4, which rounds to minus zero, gets
    // none. The largest float has 39 digits, which the buffer holds.
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(rounded));
    std::string text = commas ? groupThousands(digits) : std::string(digits);
    if (rounded < 0)
        text = "-" + text;
    // With the six places of "##,###", 1235 becomes " 1,235", 100000 becomes "%100,000", and
    // 100000000, at eleven codes over the limit of ten, becomes "%1E+08".
    if (text.size() <= places)
        return std::string(places - text.size(), ' ') + text;
    if (text.size() > places + 4) {
        // Far too large for any picture: the short form keeps the row readable.
        std::snprintf(digits, sizeof digits, "%.7G", rounded);
        return std::string("%") + digits;
    }
    return "%" + text;
}

std::string_view formatScore(float score)
{
    // 1234 takes the five-place picture and comes out as 1,234, with no leading blanks.
    if (score < 10) return "#";
    if (score < 100) return "##";
    if (score < 1000) return "###";
    if (score < 10000) return "#,###";
    return "##,###";
}

}  // namespace tolvane
