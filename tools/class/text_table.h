#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// A column of a text table; its cells are code page 437 codes, shown as glyphs.
struct TextColumn {
    std::string heading;
    bool right = false;  // numbers are aligned to the right
    bool cut = false;    // the one column cut short, with an ellipsis, to fit the line
};

using TextRow = std::vector<std::string>;

// A text table of at most 80 columns whose rows may come twice, once to size the
// columns and once to be written, so that it need not hold them.
class TextTable {
public:
    explicit TextTable(std::vector<TextColumn> columns);

    void widen(const TextRow& row);
    // Once every row has widened the table: cuts the one column to fit the line.
    void fit();
    std::string heading() const;
    // A cell wider than its column, as a row that did not widen the table may hold,
    // is cut with an ellipsis.
    std::string line(const TextRow& row) const;

private:
    std::string line(const std::vector<std::string_view>& cells) const;

    std::vector<TextColumn> columns_;
    std::vector<std::size_t> widths_;
};

// A whole table of rows held at once.
std::string textTable(const std::vector<TextColumn>& columns, const std::vector<TextRow>& rows);

}  // namespace tolvane
