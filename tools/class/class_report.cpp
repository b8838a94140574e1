/*
 * Turns the loaded class records into text or CSV, and hands HTML to writeHtmlReport. The class
 * reports write each row as forEachRow supplies it; the text form goes over the roster twice,
 * because the column widths must be known before the first line is written. RosterTable must
 * therefore see every row through widen, then fit, and only then give its heading and lines. Text
 * tables take names as stored codes, while CSV fields go through shownField.
 */
#include "class/class_report.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <optional>

#include "class/html_report.h"
#include "class/record_text.h"
#include "class/text_table.h"
#include "console/code_page.h"
#include "records/level.h"

namespace tolvane {

namespace {

// Retirement is read from the name alone; no other field of the record is looked at.
std::string_view statusOf(const PlayerRecord& record)
{
    return isRetired(record.name) ? "retired" : "playing";
}

// The stored name without its trailing blanks, still as codes.
std::string nameCodes(std::string_view field)
{
    return std::string(field.substr(0, shownWidth(field)));
}

// A code that belongs to no level is shown as the character itself, so such a record still gets
// its row.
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

// The Done cell reads 12/120 when 12 of a bank's 120 problems are done, and 12/? when the bank is
// missing or the level code is unknown.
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
    // The table and the summary both keep a reference to records.banks, so neither may outlive
    // records.
    RosterTable table(records.banks, false);
    ClassSummary summary(records.banks);
    forEachRow(records, [&](const RosterRow& row) {
        table.widen(row);
        summary.add(row);
    });
    // Stands between the passes because the heading and the lines below are laid out with the
    // widths settled here.
    table.fit();
    out << table.heading();
    forEachRow(records, [&](const RosterRow& row) { out << table.line(row); });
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
        // An unknown problem count leaves the field empty; the comma after it still holds the
        // column's place.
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
    // The empty string given on failure reads as no time stated, so writeTextReport leaves out its
    // last line.
    if (localtime_r(&when, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local) == 0)
        return "";
    return text;
}

// The marks of retired records count towards the problems done in all, although text() takes those
// records out of the number of players.
void ClassSummary::add(const RosterRow& row)
{
    ++records_;
    retired_ += isRetired(row.record.name) ? 1 : 0;
    done_ += doneIn(row.record.progress, problemsFor(banks_, row.record.level));
}

std::string ClassSummary::text() const
{
    // Five records of which two are retired give 3 players and 2 retired records.
    return countText(std::size_t(records_ - retired_), "player", "players") + ", " +
           countText(std::size_t(retired_), "retired record", "retired records") + ", " +
           countText(std::size_t(done_), "problem done in all", "problems done in all");
}

RosterTable::RosterTable(const std::array<LevelBank, 2>& banks, bool labelled)
    : banks_(banks), labelled_(labelled), table_([labelled] {
          // The label column goes in front with an empty heading. cells() puts the label in the
          // same place under the same condition; if the two differed, every cell would stand one
          // column off.
          std::vector<TextColumn> columns = rosterColumns();
          if (labelled)
              columns.insert(columns.begin(), TextColumn{""});
          return columns;
      }())
{
}

TextRow RosterTable::cells(const RosterRow& row, std::string_view label) const
{
    TextRow cells = rosterCells(row, banks_);
    // A label passed to an unlabelled table is dropped.
    if (labelled_)
        cells.insert(cells.begin(), std::string(label));
    return cells;
}

void RosterTable::widen(const RosterRow& row, std::string_view label)
{
    table_.widen(cells(row, label));
}

void RosterTable::fit()
{
    table_.fit();
}

std::string RosterTable::heading() const
{
    return table_.heading();
}

std::string RosterTable::line(const RosterRow& row, std::string_view label) const
{
    return table_.line(cells(row, label));
}

std::string rosterTable(const std::vector<RosterRow>& rows, const std::array<LevelBank, 2>& banks,
                        const std::vector<std::string>& labels)
{
    // Any label at all makes the whole table labelled. A row beyond the end of labels then gets an
    // empty one, so that its cells still line up.
    RosterTable table(banks, !labels.empty());
    auto labelOf = [&](std::size_t k) -> std::string_view { return k < labels.size() ? std::string_view(labels[k]) : std::string_view(); };
    for (std::size_t k = 0; k < rows.size(); ++k)
        table.widen(rows[k], labelOf(k));
    table.fit();
    std::string out = table.heading();
    for (std::size_t k = 0; k < rows.size(); ++k)
        out += table.line(rows[k], labelOf(k));
    return out;
}

std::string hallText(const LevelHall& hall, bool everyRank)
{
    std::string out = "Hall of Fame, level " + std::string(hall.level.name()) + "\n";
    std::vector<TextRow> rows;
    for (int rank = 1; rank <= HallOfFame::Ranks; ++rank) {
        const FameEntry& entry = hall.entries[std::size_t(rank - 1)];
        // Ranks are numbered before entries are left out, so a player stored at rank 3 shows 3
        // even when rank 2 holds nobody.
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
    // Every format but CSV ends here as text, Html included. The extra newline goes before the
    // second table only.
    for (const LevelHall& hall : halls)
        out += (out.empty() ? "" : "\n") + hallText(hall);
    return out;
}

void writeClassReport(const ClassRecords& records, ReportFormat format, const std::filesystem::path& shareDirectory,
                      std::ostream& out)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a format is added.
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
