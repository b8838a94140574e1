#pragma once

#include <ctime>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "class/class_records.h"
#include "class/text_table.h"

namespace tolvane {

enum class ReportFormat { Text, Csv, Html };

// The class report of a play directory's records, written as the roster is read, so
// that it holds no more than a block of records whatever the roster's size. The html
// page looks for each level's source beside its bank and then in shareDirectory.
void writeClassReport(const ClassRecords& records, ReportFormat format,
                      const std::filesystem::path& shareDirectory, std::ostream& out);
void writeHtmlReport(const ClassRecords& records, const std::filesystem::path& shareDirectory,
                     std::ostream& out);
// The same as one text, for a page that is sent whole.
std::string classReport(const ClassRecords& records, ReportFormat format,
                        const std::filesystem::path& shareDirectory);

// A moment as a report states it, in local time: "2026-12-25 07:30 CET".
std::string reportTime(std::time_t when);

// The line under the class: players, retired records, problems done in all, counted
// as the rows go by.
class ClassSummary {
public:
    explicit ClassSummary(const std::array<LevelBank, 2>& banks) : banks_(banks) {}
    void add(const RosterRow& row);
    std::string text() const;

private:
    const std::array<LevelBank, 2>& banks_;
    long long records_ = 0;
    long long retired_ = 0;
    long long done_ = 0;
};

// Both Halls of Fame, text or csv (never html).
std::string hallsReport(const std::array<LevelHall, 2>& halls, ReportFormat format);
// One level's table as text: the entries that hold a player, or every rank as
// stored (for the before and after of a reset).
std::string hallText(const LevelHall& hall, bool everyRank = false);

// Rows of the roster as the text report aligns them, each after its label when the
// table is labelled ("before", "after"). The rows come twice, so that it need not
// hold them: each widens the table, then, after fit(), each is written as a line.
class RosterTable {
public:
    RosterTable(const std::array<LevelBank, 2>& banks, bool labelled);
    void widen(const RosterRow& row, std::string_view label = {});
    void fit();
    std::string heading() const;
    std::string line(const RosterRow& row, std::string_view label = {}) const;

private:
    TextRow cells(const RosterRow& row, std::string_view label) const;

    const std::array<LevelBank, 2>& banks_;
    bool labelled_;
    TextTable table_;
};

// The same of rows held at once.
std::string rosterTable(const std::vector<RosterRow>& rows, const std::array<LevelBank, 2>& banks,
                        const std::vector<std::string>& labels = {});

}  // namespace tolvane
