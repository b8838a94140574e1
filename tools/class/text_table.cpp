/*
 * Lays out rows of stored text in columns for an 80-column screen. The order of calls matters:
 * widen() must see each row before fit() narrows the columns, and only then do heading() and
 * line() give lines that agree. textTable() does all of this for rows held in memory.
 */
#include "class/text_table.h"

#include <algorithm>

#include "console/code_page.h"

namespace tolvane {

namespace {

constexpr std::size_t LineWidth = 80;
constexpr std::string_view Gap = "  ";

// Widths count codes, one column each. Text too long gives up its last place to the ellipsis:
// abcdef in 4 columns shows as abc….
std::string cellText(std::string_view codes, std::size_t width)
{
    if (codes.size() <= width)
        return shownText(codes);
    if (width == 0)
        return "";
    return shownText(codes.substr(0, width - 1)) + "\u2026";
}

}  // namespace

TextTable::TextTable(std::vector<TextColumn> columns) : columns_(std::move(columns))
{
    for (const TextColumn& column : columns_)
        widths_.push_back(column.heading.size());
}

// The row needs a cell for each column.
void TextTable::widen(const TextRow& row)
{
    for (std::size_t k = 0; k < columns_.size(); ++k)
        widths_[k] = std::max(widths_[k], row[k].size());
}

void TextTable::fit()
{
    std::size_t total = Gap.size() * (columns_.size() - 1);
    for (std::size_t width : widths_)
        total += width;
    // Only columns marked cut give way: at a total of 95, one 40 wide shrinks to 25. The inner min
    // stops the unsigned subtraction from wrapping, and the heading's width is the floor, so a
    // line may still exceed 80.
    for (std::size_t k = 0; k < columns_.size(); ++k)
        if (columns_[k].cut && total > LineWidth)
            widths_[k] = std::max(columns_[k].heading.size(), widths_[k] - std::min(widths_[k], total - LineWidth));
}

std::string TextTable::heading() const
{
    std::vector<std::string_view> cells;
    for (const TextColumn& column : columns_)
        cells.push_back(column.heading);
    return line(cells);
}

std::string TextTable::line(const TextRow& row) const
{
    return line(std::vector<std::string_view>(row.begin(), row.end()));
}

std::string TextTable::line(const std::vector<std::string_view>& cells) const
{
    std::string text;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        std::string_view codes = cells[k];
        std::size_t shown = std::min(codes.size(), widths_[k]);
        std::string pad(widths_[k] - shown, ' ');
        if (k > 0)
            text += Gap;
        text += columns_[k].right ? pad + cellText(codes, widths_[k]) : cellText(codes, widths_[k]) + pad;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text + '\n';
}

std::string textTable(const std::vector<TextColumn>& columns, const std::vector<TextRow>& rows)
{
    TextTable table(columns);
    for (const TextRow& row : rows)
        table.widen(row);
    table.fit();
    std::string out = table.heading();
    for (const TextRow& row : rows)
        out += table.line(row);
    return out;
}

}  // namespace tolvane
