#include "class/class_report.h"

#include <algorithm>
#include <optional>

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

std::string textTable(const std::vector<TextColumn>& columns, const std::vector<TextRow>& rows)
{
    std::vector<std::size_t> widths;
    for (const TextColumn& column : columns)
        widths.push_back(column.heading.size());
    for (const TextRow& row : rows)
        for (std::size_t k = 0; k < columns.size(); ++k)
            widths[k] = std::max(widths[k], row[k].size());
    std::size_t total = Gap.size() * (columns.size() - 1);
    for (std::size_t width : widths)
        total += width;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].cut && total > LineWidth)
            widths[k] = std::max(columns[k].heading.size(), widths[k] - std::min(widths[k], total - LineWidth));

    std::string out;
    auto line = [&](auto cellOf) {
        std::string text;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            std::string_view codes = cellOf(k);
            std::size_t shown = std::min(codes.size(), widths[k]);
            std::string pad(widths[k] - shown, ' ');
            if (k > 0)
                text += Gap;
            text += columns[k].right ? pad + cellText(codes, widths[k]) : cellText(codes, widths[k]) + pad;
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + '\n';
    };
    line([&](std::size_t k) -> std::string_view { return columns[k].heading; });
    for (const TextRow& row : rows)
        line([&](std::size_t k) -> std::string_view { return row[k]; });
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

std::string textReport(const ClassRecords& records)
{
    std::string out = rosterTable(records.rows, records.banks) + "\n" + summaryLine(records) + "\n";
    if (!records.madeAt.empty())
        out += "Made " + records.madeAt + "\n";
    return out;
}

std::string csvReport(const ClassRecords& records)
{
    std::string out = "record,name,level,done,problems,score,status\r\n";
    out.reserve(records.rows.size() * 64);
    for (const RosterRow& row : records.rows) {
        const PlayerRecord& record = row.record;
        std::optional<int> problems = problemsFor(records.banks, record.level);
        out += std::to_string(row.number);
        out += ',';
        out += csvField(shownField(record.name));
        out += ',';
        out += csvField(levelText(record.level));
        out += ',';
        out += std::to_string(doneIn(record.progress, problems));
        out += ',';
        if (problems)
            out += std::to_string(*problems);
        out += ',';
        out += scoreText(record.score);
        out += ',';
        out += statusOf(record);
        out += "\r\n";
    }
    return out;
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

std::string summaryLine(const ClassRecords& records)
{
    std::size_t retired = 0;
    long long done = 0;
    for (const RosterRow& row : records.rows) {
        retired += isRetired(row.record.name) ? 1 : 0;
        done += doneIn(row.record.progress, problemsFor(records.banks, row.record.level));
    }
    return countText(records.rows.size() - retired, "player", "players") + ", " +
           countText(retired, "retired record", "retired records") + ", " +
           countText(std::size_t(done), "problem done in all", "problems done in all");
}

std::string rosterTable(const std::vector<RosterRow>& rows, const std::array<LevelBank, 2>& banks,
                        const std::vector<std::string>& labels)
{
    std::vector<TextColumn> columns = {{"Record", true},  {"Name", false, true}, {"Level"},
                                       {"Done", true},    {"Score", true},       {"Status"}};
    if (!labels.empty())
        columns.insert(columns.begin(), TextColumn{""});
    std::vector<TextRow> cells;
    cells.reserve(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const PlayerRecord& record = rows[k].record;
        std::optional<int> problems = problemsFor(banks, record.level);
        std::string done = std::to_string(doneIn(record.progress, problems)) + "/" +
                           (problems ? std::to_string(*problems) : std::string("?"));
        TextRow row = {std::to_string(rows[k].number), nameCodes(record.name), levelCodes(record.level),
                       done, scoreText(record.score), std::string(statusOf(record))};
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

std::string classReport(const ClassRecords& records, ReportFormat format, const std::filesystem::path& shareDirectory)
{
    switch (format) {
    case ReportFormat::Csv: return csvReport(records);
    case ReportFormat::Html: return htmlReport(records, shareDirectory);
    case ReportFormat::Text: break;
    }
    return textReport(records);
}

}  // namespace tolvane
