#include "class/class_report.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <optional>

#include "class/html_report.h"
#include "class/record_text.h"
#include "console/code_page.h"
#include "records/level.h"

namespace tolvane {

namespace {

constexpr std::size_t LineWidth = 80;
constexpr std::string_view Gap = "  ";

std::string_view statusOf(const PlayerRecord& record)
{
    return isRetired(record.name) ? "retired" : "playing";
}

// A column of a text table; its cells are code page 437 codes, shown as glyphs.
struct TextColumn {
    std::string heading;
    bool right = false;  // numbers are aligned to the right
    bool cut = false;    // the one column cut short, with an ellipsis, to fit the line
};

using TextRow = std::vector<std::string>;

std::string cellText(std::string_view codes, std::size_t width)
{
    if (codes.size() <= width)
        return shownText(codes);
    return shownText(codes.substr(0, width - 1)) + "\u2026";
}

// A text table whose rows may come twice, once to size the columns and once to be
// written, so that it need not hold them.
class TextTable {
public:
    explicit TextTable(std::vector<TextColumn> columns) : columns_(std::move(columns))
    {
        for (const TextColumn& column : columns_)
            widths_.push_back(column.heading.size());
    }

    void widen(const TextRow& row)
    {
        for (std::size_t k = 0; k < columns_.size(); ++k)
            widths_[k] = std::max(widths_[k], row[k].size());
    }

    // Once every row has widened the table: cuts the one column to fit the line.
    void fit()
    {
        std::size_t total = Gap.size() * (columns_.size() - 1);
        for (std::size_t width : widths_)
            total += width;
        for (std::size_t k = 0; k < columns_.size(); ++k)
            if (columns_[k].cut && total > LineWidth)
                widths_[k] = std::max(columns_[k].heading.size(), widths_[k] - std::min(widths_[k], total - LineWidth));
    }

    std::string heading() const
    {
        return line([&](std::size_t k) -> std::string_view { return columns_[k].heading; });
    }

    std::string line(const TextRow& row) const
    {
        return line([&](std::size_t k) -> std::string_view { return row[k]; });
    }

private:
    template <class CellOf>
    std::string line(CellOf cellOf) const
    {
        std::string text;
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            std::string_view codes = cellOf(k);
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

    std::vector<TextColumn> columns_;
    std::vector<std::size_t> widths_;
};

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

// The stored name without its trailing blanks, still as codes.
std::string nameCodes(std::string_view field)
{
    return std::string(field.substr(0, shownWidth(field)));
}

std::string levelCodes(char level)
{
    std::optional<Level> known = Level::ofCode(level);
    return known ? std::string(known->name()) : std::string(1, level);
}

const std::vector<TextColumn>& rosterColumns()
{
    static const std::vector<TextColumn> columns = {{"Record", true}, {"Name", false, true}, {"Level"},
                                                    {"Done", true},   {"Score", true},       {"Status"}};
    return columns;
}

TextRow rosterCells(const RosterRow& row, const std::array<LevelBank, 2>& banks)
{
    const PlayerRecord& record = row.record;
    std::optional<int> problems = problemsFor(banks, record.level);
    std::string done = std::to_string(doneIn(record.progress, problems)) + "/" +
                       (problems ? std::to_string(*problems) : std::string("?"));
    return {std::to_string(row.number), nameCodes(record.name), levelCodes(record.level),
            done, scoreText(record.score), std::string(statusOf(record))};
}

// Two passes over the roster: one sizes the columns and counts, one writes the rows.
void writeTextReport(const ClassRecords& records, std::ostream& out)
{
    TextTable table(rosterColumns());
    ClassSummary summary(records.banks);
    forEachRow(records, [&](const RosterRow& row) {
        table.widen(rosterCells(row, records.banks));
        summary.add(row);
    });
    table.fit();
    out << table.heading();
    forEachRow(records, [&](const RosterRow& row) { out << table.line(rosterCells(row, records.banks)); });
    out << '\n' << summary.text() << '\n';
    if (!records.madeAt.empty())
        out << "Made " << records.madeAt << '\n';
}

void writeCsvReport(const ClassRecords& records, std::ostream& out)
{
    out << "record,name,level,done,problems,score,status\r\n";
    std::string line;
    forEachRow(records, [&](const RosterRow& row) {
        const PlayerRecord& record = row.record;
        std::optional<int> problems = problemsFor(records.banks, record.level);
        line = std::to_string(row.number);
        line += ',';
        line += csvField(shownField(record.name));
        line += ',';
        line += csvField(levelText(record.level));
        line += ',';
        line += std::to_string(doneIn(record.progress, problems));
        line += ',';
        if (problems)
            line += std::to_string(*problems);
        line += ',';
        line += scoreText(record.score);
        line += ',';
        line += statusOf(record);
        line += "\r\n";
        out << line;
    });
}

}  // namespace

std::string reportTime(std::time_t when)
{
    std::tm local{};
    char text[64];
    if (localtime_r(&when, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local) == 0)
        return "";
    return text;
}

void ClassSummary::add(const RosterRow& row)
{
    ++records_;
    retired_ += isRetired(row.record.name) ? 1 : 0;
    done_ += doneIn(row.record.progress, problemsFor(banks_, row.record.level));
}

std::string ClassSummary::text() const
{
    return countText(std::size_t(records_ - retired_), "player", "players") + ", " +
           countText(std::size_t(retired_), "retired record", "retired records") + ", " +
           countText(std::size_t(done_), "problem done in all", "problems done in all");
}

std::string rosterTable(const std::vector<RosterRow>& rows, const std::array<LevelBank, 2>& banks,
                        const std::vector<std::string>& labels)
{
    std::vector<TextColumn> columns = rosterColumns();
    if (!labels.empty())
        columns.insert(columns.begin(), TextColumn{""});
    std::vector<TextRow> cells;
    cells.reserve(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        TextRow row = rosterCells(rows[k], banks);
        if (!labels.empty())
            row.insert(row.begin(), k < labels.size() ? labels[k] : std::string());
        cells.push_back(std::move(row));
    }
    return textTable(columns, cells);
}

std::string hallText(const LevelHall& hall, bool everyRank)
{
    std::string out = "Hall of Fame, level " + std::string(hall.level.name()) + "\n";
    std::vector<TextRow> rows;
    for (int rank = 1; rank <= HallOfFame::Ranks; ++rank) {
        const FameEntry& entry = hall.entries[std::size_t(rank - 1)];
        if (everyRank || holdsPlayer(entry))
            rows.push_back({std::to_string(rank), nameCodes(entry.name), scoreText(entry.score),
                            nameCodes(entry.date)});
    }
    if (rows.empty())
        return out + "  no entries\n";
    return out + textTable({{"Rank", true}, {"Name", false, true}, {"Score", true}, {"Date"}}, rows);
}

std::string hallsReport(const std::array<LevelHall, 2>& halls, ReportFormat format)
{
    std::string out;
    if (format == ReportFormat::Csv) {
        out = "level,rank,name,score,date\r\n";
        for (const LevelHall& hall : halls)
            for (int rank = 1; rank <= HallOfFame::Ranks; ++rank) {
                const FameEntry& entry = hall.entries[std::size_t(rank - 1)];
                if (!holdsPlayer(entry))
                    continue;
                out += std::string(hall.level.name()) + "," + std::to_string(rank) + "," + csvField(shownField(entry.name)) +
                       "," + scoreText(entry.score) + "," + csvField(shownField(entry.date)) + "\r\n";
            }
        return out;
    }
    for (const LevelHall& hall : halls)
        out += (out.empty() ? "" : "\n") + hallText(hall);
    return out;
}

void writeClassReport(const ClassRecords& records, ReportFormat format, const std::filesystem::path& shareDirectory,
                      std::ostream& out)
{
    switch (format) {
    case ReportFormat::Csv: return writeCsvReport(records, out);
    case ReportFormat::Html: return writeHtmlReport(records, shareDirectory, out);
    case ReportFormat::Text: return writeTextReport(records, out);
    }
}

std::string classReport(const ClassRecords& records, ReportFormat format, const std::filesystem::path& shareDirectory)
{
    std::ostringstream out;
    writeClassReport(records, format, shareDirectory, out);
    return out.str();
}

}  // namespace tolvane
