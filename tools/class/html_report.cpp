// The class report as one self-contained page: no script, nothing loaded from
// elsewhere, and bars drawn as inline SVG, which prints where backgrounds do not.
#include "class/html_report.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "class/class_report.h"
#include "class/record_text.h"
#include "class/topic_view.h"
#include "common/html_text.h"

namespace tolvane {

namespace {

// The class names match those the table writers below put on their rows and cells. Names keep
// their inner blanks through white-space: pre, and thead as a header group repeats the headings on
// each printed page.
constexpr std::string_view Style = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 11pt; margin: 2em; color: #000; background: #fff; }
h1 { font-size: 18pt; margin: 0 0 0.2em 0; }
h2 { font-size: 14pt; margin: 1.6em 0 0.4em 0; border-bottom: 1px solid #888; }
h3 { font-size: 12pt; margin: 1.2em 0 0.3em 0; }
p.note { margin: 0.2em 0; color: #333; }
table { border-collapse: collapse; margin: 0.3em 0 0.8em 0; }
th, td { border: 1px solid #aaa; padding: 2px 8px; text-align: left; vertical-align: middle; }
th { background: #eee; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
td.name { white-space: pre; font-family: "DejaVu Sans Mono", monospace; }
tr.retired td { color: #666; }
table.topics td { text-align: center; }
table.topics td.name { text-align: left; }
table.topics td.number { text-align: right; }
table.topics th.topic { font-weight: normal; white-space: nowrap; writing-mode: vertical-rl; transform: rotate(180deg); text-align: left; padding: 6px 4px; }
table.topics td.count { min-width: 1.6em; }
svg.bar { display: block; }
thead { display: table-header-group; }
tr, h2, h3 { break-inside: avoid; page-break-inside: avoid; }
h2, h3 { break-after: avoid; page-break-after: avoid; }
@media print {
  body { margin: 0; font-size: 10pt; }
  th { background: none; }
}
)";

// Pixels, outline included. The filled part is at most BarWidth - 2, which leaves one pixel of
// outline on either side.
constexpr int BarWidth = 120;

// Puts text in as it stands, because bar passes markup through here. A caller with stored text
// must escape it first.
std::string cell(std::string_view text, std::string_view cls = "")
{
    std::string out = cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">";
    return out + std::string(text) + "</td>";
}

// The order matters: shownField turns the stored bytes into UTF-8 glyphs, and only then are the
// characters special to html escaped.
std::string nameCell(std::string_view field)
{
    return cell(htmlEscaped(shownField(field)), "name");
}

// Scales the done share to 118 pixels and rounds to the nearest: 40 of 60 gives 78.67 + 0.5, cut
// to 79. More done than there are problems still fills only the whole bar. Without a problem
// count, or with zero, there is no bar, which also avoids dividing by zero.
std::string bar(int done, std::optional<int> problems)
{
    if (!problems || *problems <= 0)
        return "";
    int filled = int(double(BarWidth - 2) * std::min(1.0, double(done) / double(*problems)) + 0.5);
    return "<svg class=\"bar\" width=\"" + std::to_string(BarWidth) + "\" height=\"12\" viewBox=\"0 0 " +
           std::to_string(BarWidth) + " 12\"><rect x=\"0.5\" y=\"0.5\" width=\"" + std::to_string(BarWidth - 1) +
           "\" height=\"11\" fill=\"#fff\" stroke=\"#555\"/><rect x=\"1\" y=\"1\" width=\"" +
           std::to_string(filled) + "\" height=\"10\" fill=\"#3b8a4a\"/></svg>";
}

// Writes the roster in one pass, a row at a time, while the summary gathers the same rows. That is
// why the summary line can only come after the table. Retired players stay in both, their rows
// marked by class and status.
void classTable(std::ostream& page, const ClassRecords& records)
{
    page << "<h2>The class</h2>\n";
    if (records.rosterRecords <= 0) {
        page << "<p class=\"note\">The roster holds no players yet.</p>\n";
        return;
    }
    page << "<table class=\"class\">\n<thead><tr><th class=\"number\">Record</th><th>Name</th><th>Level</th>"
            "<th>Progress</th><th class=\"number\">Done</th><th class=\"number\">Score</th><th>Status</th>"
            "</tr></thead>\n<tbody>\n";
    ClassSummary summary(records.banks);
    std::string out;
    forEachRow(records, [&](const RosterRow& row) {
        summary.add(row);
        out.clear();
        const PlayerRecord& record = row.record;
        // Without a problem count for the level the row still appears: the bar cell is empty and
        // the number stands alone, "12" instead of "12 of 60".
        std::optional<int> problems = problemsFor(records.banks, record.level);
        int done = doneIn(record.progress, problems);
        bool isOut = isRetired(record.name);
        out += isOut ? "<tr class=\"retired\">" : "<tr>";
        out += cell(std::to_string(row.number), "number") + nameCell(record.name) +
               cell(htmlEscaped(levelText(record.level))) + cell(bar(done, problems)) +
               cell(std::to_string(done) + (problems ? " of " + std::to_string(*problems) : std::string()),
                    "number") +
               cell(htmlEscaped(scoreText(record.score)), "number") + cell(isOut ? "retired" : "playing");
        out += "</tr>\n";
        page << out;
    });
    page << "</tbody>\n</table>\n<p class=\"note\">" << summary.text() << ".</p>\n";
}

// Candidates in the order they are to be tried: the source beside the bank, then the installed
// one.
std::vector<std::filesystem::path> sourcesFor(const ClassRecords& records, const std::filesystem::path& share,
                                              Level level)
{
    std::vector<std::filesystem::path> candidates = {records.directory / level.sourceFile()};
    // An empty share joined with the file name would give a path relative to the current
    // directory, so it is left out.
    if (!share.empty())
        candidates.push_back(share / level.sourceFile());
    return candidates;
}

// Writes one level's table of players against topics. It ends early with a note when the level has
// no bank, or when topicsOf finds no source that builds this bank, since the topics would then be
// guesswork.
void topicTable(std::ostream& page, const ClassRecords& records, const LevelBank& bank,
                const std::filesystem::path& share)
{
    std::string out;
    std::string level(bank.level.name());
    out += "<h3>Level " + level + "</h3>\n";
    if (!bank.image) {
        out += "<p class=\"note\">There is no problem bank for level " + level +
               " in the play directory, so its topics are unknown.</p>\n";
        page << out;
        return;
    }
    std::string trouble;
    std::optional<BankTopics> topics = topicsOf(*bank.image, sourcesFor(records, share, bank.level), trouble);
    if (!topics) {
        out += "<p class=\"note\">The topics of level " + level +
               " are unknown: no problem source beside the bank or among the installed ones builds this "
               "very bank.</p>\n";
        if (!trouble.empty())
            out += "<p class=\"note\">" + htmlEscaped(trouble) + ".</p>\n";
        page << out;
        return;
    }
    // Problems per topic, shown in brackets in the column heads. topicOf[k] names the topic of
    // problem k, and problems past ProgressLength are not counted.
    std::map<std::string, int> total;
    for (std::size_t k = 0; k < topics->topicOf.size() && k < std::size_t(ProgressLength); ++k)
        ++total[topics->topicOf[k]];
    out += "<p class=\"note\">Topics from " + htmlEscaped(topics->source.string()) + ", which builds this bank.</p>\n";
    out += "<table class=\"topics\">\n<thead><tr><th class=\"number\">Record</th><th>Name</th>";
    for (const std::string& topic : topics->topics)
        out += "<th class=\"topic\">" + htmlEscaped(topic) + " (" + std::to_string(total[topic]) + ")</th>";
    out += "</tr></thead>\n<tbody>\n";
    // The head has to go out now: the row callback clears and reuses the same string.
    page << out;
    bool any = false;
    forEachRow(records, [&](const RosterRow& row) {
        const PlayerRecord& record = row.record;
        // Only players now at this bank's level get a row, since progress is matched by position
        // to this bank's problems. Retired players are left out here, unlike in the class table.
        if (record.level != bank.level.code() || isRetired(record.name))
            return;
        any = true;
        out.clear();
        std::map<std::string, int> done;
        // Both lengths bound the loop, so a source with more problems than the record has marks
        // reads nothing past its end. With topics add, sub, add and marks D, blank, D, add counts
        // 2 and sub 0.
        for (std::size_t k = 0; k < topics->topicOf.size() && k < record.progress.size(); ++k)
            if (record.progress[k] == 'D')
                ++done[topics->topicOf[k]];
        out += "<tr>" + cell(std::to_string(row.number), "number") + nameCell(record.name);
        // Walks the topics in the order of the heads; a topic with nothing done is created in the
        // map as 0, so no column is missing.
        for (const std::string& topic : topics->topics)
            out += cell(std::to_string(done[topic]), "count");
        out += "</tr>\n";
        page << out;
    });
    page << "</tbody>\n</table>\n";
    if (!any)
        page << "<p class=\"note\">No one plays at level " << level << " yet.</p>\n";
}

// Gathers the rows before any table markup, so that a hall without players gets a note instead of
// an empty table.
void hallTable(std::string& out, const LevelHall& hall)
{
    out += "<h3>Level " + std::string(hall.level.name()) + "</h3>\n";
    std::string rows;
    // Ranks count from 1 and entries from 0. Empty places are skipped but keep their rank: with
    // places 1 and 3 filled, the rows read 1 and 3.
    for (int rank = 1; rank <= HallOfFame::Ranks; ++rank) {
        const FameEntry& entry = hall.entries[std::size_t(rank - 1)];
        if (holdsPlayer(entry))
            rows += "<tr>" + cell(std::to_string(rank), "number") + nameCell(entry.name) +
                    cell(htmlEscaped(scoreText(entry.score)), "number") + cell(htmlEscaped(shownField(entry.date))) +
                    "</tr>\n";
    }
    if (rows.empty()) {
        out += "<p class=\"note\">No entries.</p>\n";
        return;
    }
    out += "<table class=\"hall\">\n<thead><tr><th class=\"number\">Rank</th><th>Name</th>"
           "<th class=\"number\">Score</th><th>Date</th></tr></thead>\n<tbody>\n" +
           rows + "</tbody>\n</table>\n";
}

}  // namespace

// Sends the page to the stream in parts, in page order: head, class table, topics for each bank,
// then the halls. The charset is declared ahead of the title because shownField gives UTF-8.
void writeHtmlReport(const ClassRecords& records, const std::filesystem::path& shareDirectory, std::ostream& page)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>Tolvane class report</title>\n<style>";
    out += Style;
    out += "</style>\n</head>\n<body>\n<h1>Tolvane class report</h1>\n<p class=\"note\">Play directory: " +
           htmlEscaped((records.shownAs.empty() ? records.directory : records.shownAs).string()) + "</p>\n";
    if (!records.madeAt.empty())
        out += "<p class=\"note\">Made " + htmlEscaped(records.madeAt) + "</p>\n";
    page << out;
    classTable(page, records);
    page << "<h2>Problems done by topic</h2>\n";
    for (const LevelBank& bank : records.banks)
        topicTable(page, records, bank, shareDirectory);
    // Assigns rather than appends, as the head held in this string has already been written.
    out = "<h2>Halls of Fame</h2>\n";
    for (const LevelHall& hall : records.halls)
        hallTable(out, hall);
    out += "</body>\n</html>\n";
    page << out;
}

// Holds the whole page in memory; writeHtmlReport writes the same page straight to a stream.
std::string htmlReport(const ClassRecords& records, const std::filesystem::path& shareDirectory)
{
    std::ostringstream page;
    writeHtmlReport(records, shareDirectory, page);
    return page.str();
}

}  // namespace tolvane
