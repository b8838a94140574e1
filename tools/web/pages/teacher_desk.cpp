/*
 * Builds the HTML of a teacher's pages as strings, from class records already loaded and a
 * DeskFrame with what the pages share. A page opens with deskHead, adds its own parts and closes
 * with deskFoot. rosterPage runs before deskPage, which lists the rows it picked. A change takes
 * two steps: a form posts it to "preview", previewPage shows the outcome with a form that posts
 * the same change to "mend", and madePage tells what came of it. Typed text such as names is
 * escaped as it enters the markup, while the helpers for cells, tables and links take their input
 * as ready markup.
 */
#include "web/pages/teacher_desk.h"

#include <algorithm>
#include <unordered_map>

#include "class/class_report.h"
#include "class/record_text.h"
#include "common/html_text.h"

namespace tolvane {

namespace {

// Lowers the ASCII letters alone: "Ann B" becomes "ann b", while the bytes of an accented letter
// stay as they are, so a filter has to give such a letter in the case the name has. The filter and
// the names both pass through here, or they would not compare.
std::string folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// A query's value, as a link carries it.
std::string percentEncoded(std::string_view text)
{
    // The letters, digits and four marks kept below are those a URL may hold unencoded. The result
    // has no quote, ampersand or angle bracket, so it can stand in an href without HTML escaping.
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a plain char may be negative for bytes above 127, and the shift below
    // would then index before the start of Hex.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // The high four bits, then the low four: '&' is 0x26 and gives %26. A letter of two
            // bytes in UTF-8 gives two such groups, so 0xC3 0xA9 becomes %C3%A9.
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

// A table in a box of its own, which scrolls it sideways when it is wider than the
// screen (a phone's), so the page itself never does.
std::string scrolledTable(std::string_view cls, std::string_view inside)
{
    return "<div class=\"table-box\"><table class=\"" + std::string(cls) + "\">\n" + std::string(inside) +
           "</table></div>\n";
}

// The text goes in as markup, so the caller escapes whatever may hold a special character; plain
// numbers need none.
std::string cell(std::string_view text, std::string_view cls = "")
{
    return (cls.empty() ? std::string("<td>") : "<td class=\"" + std::string(cls) + "\">") + std::string(text) +
           "</td>";
}

// Gives the six cells in the order of RowHeadings; a change to one needs the same change to the
// other. The caller supplies the tr element and any further cell.
std::string rowCells(const ClassRecords& records, const RosterRow& row)
{
    const PlayerRecord& record = row.record;
    // Empty when no number of problems is known for the level. The Done cell then shows the count
    // alone, "12" in place of "12 of 40".
    const std::optional<int> problems = problemsFor(records.banks, record.level);
    const int done = doneIn(record.progress, problems);
    return cell(std::to_string(row.number), "number") + cell(htmlEscaped(shownField(record.name)), "name") +
           cell(htmlEscaped(levelText(record.level))) +
           cell(std::to_string(done) + (problems ? " of " + std::to_string(*problems) : std::string()), "number") +
           cell(htmlEscaped(scoreText(record.score)), "number") +
           cell(isRetired(record.name) ? "retired" : "playing");
}

constexpr std::string_view RowHeadings =
    "<th class=\"number\">Record</th><th>Name</th><th>Level</th><th class=\"number\">Done</th>"
    "<th class=\"number\">Score</th><th>Status</th>";

// Escapes the value for its attribute; the browser undoes this before it posts, so the server gets
// the text as it was given here.
std::string hiddenField(std::string_view name, std::string_view value)
{
    return "<input type=\"hidden\" name=\"" + htmlEscaped(name) + "\" value=\"" + htmlEscaped(value) + "\">";
}

// Only the base is escaped. What follows goes in as written, so a caller with a query encodes its
// values and writes its ampersands as entities. With an empty base, "report" gives
// "/teacher/report".
std::string teacherLink(const DeskFrame& frame, std::string_view rest)
{
    return htmlEscaped(frame.base) + "/teacher/" + std::string(rest);
}

std::string backLink(const DeskFrame& frame)
{
    return "<p><a href=\"" + teacherLink(frame, "report") + "\">Back to the class</a></p>\n";
}

// Appends one level's hall to the page: a table of the ranks that are held, each with a form to
// take that entry out, then a form to reset the whole level.
void hallSection(std::string& out, const DeskFrame& frame, const LevelHall& hall)
{
    const std::string level(hall.level.name());
    out += "<h3>Level " + level + "</h3>\n";
    std::string rows;
    for (int rank = 1; rank <= HallOfFame::Ranks; ++rank) {
        // Ranks count from 1 and the entries from 0, so rank 3 is entries[2]; the form below posts
        // the rank, not the index.
        const FameEntry& entry = hall.entries[std::size_t(rank - 1)];
        // A rank nobody holds is left out, but the others keep their numbers: with ranks 1 and 3
        // held, the table shows 1 and 3.
        if (!holdsPlayer(entry)) continue;
        rows += "<tr>" + cell(std::to_string(rank), "number") + cell(htmlEscaped(shownField(entry.name)), "name") +
                cell(htmlEscaped(scoreText(entry.score)), "number") + cell(htmlEscaped(shownField(entry.date))) +
                "<td>" +
                postForm(frame, "preview",
                         {{"change", "remove-entry"}, {"level", level}, {"rank", std::to_string(rank)}},
                         "Take out", "small") +
                "</td></tr>\n";
    }
    if (rows.empty()) {
        out += "<p class=\"note\">No entries.</p>\n";
    } else {
        out += scrolledTable("hall", "<thead><tr><th class=\"number\">Rank</th><th>Name</th>"
                                     "<th class=\"number\">Score</th><th>Date</th><th></th></tr></thead>\n<tbody>\n" +
                                         rows + "</tbody>\n");
    }
    out += postForm(frame, "preview", {{"change", "reset-hall"}, {"level", level}},
                    "Reset the Hall of Fame of level " + level);
}

}  // namespace

// Goes through the records twice. The first pass keeps a small key for each match, enough to sort
// and count them; the second fetches the full rows of the one page asked for. A large class thus
// never has all its rows in memory here.
RosterPage rosterPage(const ClassRecords& records, std::string_view filter, std::size_t page)
{
    struct Key {
        bool retired;
        std::string name;
        std::int32_t number;
    };
    // An empty filter is found at the start of any name, so it lets all the records through.
    const std::string wanted = folded(filter);
    std::vector<Key> keys;
    forEachRow(records, [&](const RosterRow& row) {
        // The filter is tried on the name as the page shows it, so the teacher can search for what
        // is on the screen.
        std::string name = folded(shownField(row.record.name));
        if (name.find(wanted) == std::string::npos) return;
        keys.push_back({isRetired(row.record.name), std::move(name), row.number});
    });
    // False sorts before true, which puts the playing first. The record number settles equal
    // names, so the order is the same on each request and a child does not slip between two pages
    // while the records stay unchanged.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.retired, a.name, a.number) < std::tie(b.retired, b.name, b.number);
    });
    RosterPage result;
    result.matching = keys.size();
    // Rounds up: 250 matches give (250 + 99) / 100 = 3 pages, and 200 give 2. No match still
    // counts as one page, which the clamp below needs, as its upper bound may not be under its
    // lower.
    result.pages = std::max<std::size_t>(1, (keys.size() + RosterPage::Rows - 1) / RosterPage::Rows);
    // The page number comes from the address and may be anything: 0 becomes 1, and 9 of 3 pages
    // becomes 3.
    result.page = std::clamp<std::size_t>(page, 1, result.pages);
    // Page 3 of 250 matches starts at key 200 and ends at min(250, 300) = 250. With no match both
    // are 0 and the page has no rows.
    const std::size_t first = (result.page - 1) * RosterPage::Rows;
    const std::size_t end = std::min(keys.size(), first + RosterPage::Rows);
    // The page's rows, read again in a second pass and put in the page's order.
    std::unordered_map<std::int32_t, std::size_t> place;
    // Maps a record's number to its slot on the page, so the second pass can meet the records in
    // file order and still fill the page in name order.
    for (std::size_t k = first; k < end; ++k) place.emplace(keys[k].number, k - first);
    // The keys are done with once the places are known. clear() alone would keep the vector's
    // memory, so shrink_to_fit() asks for it back before the second pass.
    keys.clear();
    keys.shrink_to_fit();
    // The slots must exist before the pass below, which assigns to them by index.
    result.rows.resize(end - first);
    forEachRow(records, [&](const RosterRow& row) {
        if (const auto it = place.find(row.number); it != place.end()) result.rows[it->second] = row;
    });
    // A row whose record went away between the passes cannot be: records are never
    // taken out. One that was renamed is shown as it is now, in its old place.
    return result;
}

// The field values, the token and the button's text are escaped here, so callers pass them plain;
// the class is put in as it is.
std::string postForm(const DeskFrame& frame, std::string_view action,
                     const std::vector<std::pair<std::string, std::string>>& fields, std::string_view button,
                     std::string_view buttonClass)
{
    std::string out = "<form method=\"post\" class=\"inline\" action=\"" + teacherLink(frame, action) + "\">";
    for (const auto& [name, value] : fields) out += hiddenField(name, value);
    // The token goes into each form built here, since the server refuses a teacher's post without
    // it.
    out += hiddenField("token", frame.formToken);
    out += "<button type=\"submit\"" +
           (buttonClass.empty() ? std::string() : " class=\"" + std::string(buttonClass) + "\"") + ">" +
           htmlEscaped(button) + "</button></form>";
    return out;
}

// Signing out is a form among links because its address takes only a POST; a link would send a
// GET.
std::string deskHeader(const DeskFrame& frame)
{
    return "<header>\n<p class=\"class-name\">Class " + htmlEscaped(frame.className) + "</p>\n<nav><a href=\"" +
           teacherLink(frame, "report") + "\">The class</a> <a href=\"" + teacherLink(frame, "now") +
           "\">Now playing</a> <a href=\"" + teacherLink(frame, "code") + "\">Class code and card</a> " +
           postForm(frame, "sign-out", {}, "Sign out", "quiet") + "</nav>\n</header>\n";
}

// Leaves the body and main elements open, so whatever calls it has to end with deskFoot, on early
// returns too.
std::string deskHead(const DeskFrame& frame, std::string_view title)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"referrer\" content=\"same-origin\">\n<title>Tolvane: " +
           htmlEscaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + htmlEscaped(frame.styleSheet) +
           "\">\n</head>\n<body class=\"desk\">\n" + deskHeader(frame) + "<main>\n";
}

std::string deskFoot(const DeskFrame&)
{
    return "</main>\n</body>\n</html>\n";
}

std::string deskPage(const DeskFrame& frame, const ClassRecords& records, const RosterPage& page,
                     std::string_view filter, const HallSettingView& hallSetting)
{
    std::string out = deskHead(frame, "the class");
    out += "<h1>The class</h1>\n";
    out += "<p class=\"note\">Download: <a href=\"" + teacherLink(frame, "report.csv") +
           "\">the class as CSV</a> &middot; <a href=\"" + teacherLink(frame, "halls.csv") +
           "\">the Halls of Fame as CSV</a> &middot; <a href=\"" + teacherLink(frame, "report.html") +
           "\">the whole report as a page</a></p>\n";
    // A GET form puts the filter in the address, where it can be reloaded. It sends no page
    // number, so a new filter starts at page 1.
    out += "<form method=\"get\" class=\"filter\" action=\"" + teacherLink(frame, "report") +
           "\"><label for=\"filter\">Names holding</label> <input id=\"filter\" name=\"filter\" type=\"search\" "
           "value=\"" +
           htmlEscaped(filter) + "\" autocomplete=\"off\" spellcheck=\"false\"> <button type=\"submit\">Show</button></form>\n";
    // Two cases have no rows: a roster with no records at all, and a filter that matches none. The
    // count of records tells them apart.
    if (page.matching == 0) {
        out += records.rosterRecords <= 0 ? "<p class=\"note\">The roster holds no players yet.</p>\n"
                                          : "<p class=\"note\">No name holds that.</p>\n";
    } else {
        // Counts from 1 for the reader: page 3 with 50 rows reads "201 to 250". There is at least
        // one row here, as a page is clamped to those that have matches.
        const std::size_t first = (page.page - 1) * RosterPage::Rows + 1;
        out += "<p class=\"note\">" + std::to_string(first) + " to " + std::to_string(first + page.rows.size() - 1) +
               " of " + countText(page.matching, "record", "records") + ", by name (page " +
               std::to_string(page.page) + " of " + std::to_string(page.pages) + ").</p>\n";
        std::string rows;
        for (const RosterRow& row : page.rows) {
            const bool retired = isRetired(row.record.name);
            rows += retired ? "<tr class=\"retired\">" : "<tr>";
            rows += rowCells(records, row);
            // A retired record gets an empty cell in place of the link, since childPage offers it
            // no change; the cell keeps the row as wide as the headings.
            rows += retired ? "<td></td>"
                            : "<td><a href=\"" + teacherLink(frame, "child?record=" + std::to_string(row.number)) +
                                  "\">Change</a></td>";
            rows += "</tr>\n";
        }
        out += scrolledTable("class", "<thead><tr>" + std::string(RowHeadings) + "<th></th></tr></thead>\n<tbody>\n" +
                                          rows + "</tbody>\n");
        if (page.pages > 1) {
            // The filter goes along in the link, or the next page would be one of the whole class.
            // It is percent-encoded so that an ampersand typed in it does not start a new field.
            auto pageLink = [&](std::size_t number, std::string_view text) {
                return "<a href=\"" + teacherLink(frame, "report?filter=" + percentEncoded(filter) +
                                                             "&amp;page=" + std::to_string(number)) +
                       "\">" + std::string(text) + "</a>";
            };
            out += "<nav class=\"pages\">";
            if (page.page > 1) out += pageLink(page.page - 1, "Previous page") + " ";
            if (page.page < page.pages) out += pageLink(page.page + 1, "Next page");
            out += "</nav>\n";
        }
    }
    // The form posts the opposite of the present setting: "off" when it is on, "on" when it is
    // off.
    out += "<h2>Halls of Fame</h2>\n<p class=\"setting\">" + htmlEscaped(hallSetting.text) + "</p>\n" +
           postForm(frame, "preview", {{"change", "hall-setting"}, {"setting", hallSetting.on ? "off" : "on"}},
                    hallSetting.on ? "Do not let children reset the Hall of Fame"
                                   : "Let children reset the Hall of Fame") +
           "\n";
    for (const LevelHall& hall : records.halls) hallSection(out, frame, hall);
    return out + deskFoot(frame);
}

std::string childPage(const DeskFrame& frame, const ClassRecords& records, const RosterRow& row)
{
    const std::string record = std::to_string(row.number);
    std::string out = deskHead(frame, "record " + record);
    out += "<h1>Record " + record + "</h1>\n" +
           scrolledTable("class", "<thead><tr>" + std::string(RowHeadings) + "</tr></thead>\n<tbody>\n<tr>" +
                                      rowCells(records, row) + "</tr>\n</tbody>\n");
    // A retired record ends the page here, before any of the change forms.
    if (isRetired(row.record.name)) {
        out += "<p class=\"note\">This record is retired: the game never finds it again, and it stays as it "
               "is.</p>\n";
        return out + backLink(frame) + deskFoot(frame);
    }
    out += "<p class=\"note\">Each change is shown first, before and after; nothing changes until you confirm "
           "it.</p>\n";
    // Written out rather than made with postForm, which has only hidden fields; so it must add the
    // form token itself. The field starts with the present name, for a small correction.
    out += "<h2>Rename</h2>\n<form method=\"post\" action=\"" + teacherLink(frame, "preview") + "\">" +
           hiddenField("change", "rename") + hiddenField("record", record) + hiddenField("token", frame.formToken) +
           "<label for=\"name\">New name</label> <input id=\"name\" name=\"name\" type=\"text\" required "
           "maxlength=\"60\" autocomplete=\"off\" spellcheck=\"false\" value=\"" +
           htmlEscaped(shownField(row.record.name)) + "\"> <button type=\"submit\">Rename</button></form>\n";
    out += "<h2>Fresh start</h2>\n<p class=\"note\">Every problem to do again and the score at 0, at the same "
           "level.</p>\n" +
           postForm(frame, "preview", {{"change", "fresh-start"}, {"record", record}}, "Fresh start");
    // Offers the level the record is not at: the second of the list if it is at the first,
    // otherwise the first.
    const Level other = row.record.level == Level::all()[0].code() ? Level::all()[1] : Level::all()[0];
    out += "<h2>Move</h2>\n<p class=\"note\">To level " + std::string(other.name()) +
           ", every problem to do; the score stays.</p>\n" +
           postForm(frame, "preview", {{"change", "move"}, {"record", record}, {"level", std::string(other.name())}},
                    "Move to level " + std::string(other.name()));
    out += "<h2>Retire</h2>\n<p class=\"note\">The game never finds this record again; the child signs in as "
           "someone new.</p>\n" +
           postForm(frame, "preview", {{"change", "retire"}, {"record", record}}, "Retire", "danger");
    return out + backLink(frame) + deskFoot(frame);
}

std::string previewPage(const DeskFrame& frame, const Mend& mend, const MendResult& preview)
{
    std::string out = deskHead(frame, "check the change");
    out += "<h1>Check the change</h1>\n<p>" + htmlEscaped(mendSummary(mend)) + "</p>\n";
    // A change that cannot be made gets its reason and no form, so there is nothing to confirm.
    if (!preview.made) {
        out += "<p class=\"message\" role=\"alert\">This cannot be done: " + htmlEscaped(preview.text) + ".</p>\n";
        return out + backLink(frame) + deskFoot(frame);
    }
    out += "<p class=\"note\">This is what will change:</p>\n<pre class=\"change\">" + htmlEscaped(preview.text) +
           "</pre>\n";
    // Carries the change over in the form itself; the server keeps no memory of the preview. The
    // records may have changed by the time it is confirmed, and madePage reports what the change
    // then did.
    out += postForm(frame, "mend", mendFields(mend), "Make this change", "danger");
    out += " <a class=\"cancel\" href=\"" + teacherLink(frame, "report") + "\">Cancel</a>\n";
    return out + deskFoot(frame);
}

// Has its own refusal, because a change that the preview allowed can still be turned down when it
// is made.
std::string madePage(const DeskFrame& frame, const Mend& mend, const MendResult& made)
{
    std::string out = deskHead(frame, made.made ? "done" : "not changed");
    if (!made.made) {
        out += "<h1>Nothing was changed</h1>\n<p>" + htmlEscaped(mendSummary(mend)) +
               "</p>\n<p class=\"message\" role=\"alert\">This cannot be done: " + htmlEscaped(made.text) +
               ".</p>\n";
        return out + backLink(frame) + deskFoot(frame);
    }
    out += "<h1>Done</h1>\n<p class=\"done\">Done: " + htmlEscaped(mendSummary(mend)) +
           ".</p>\n<pre class=\"change\">" + htmlEscaped(made.text) + "</pre>\n";
    return out + backLink(frame) + deskFoot(frame);
}

// Both texts are escaped, so a caller passes plain words and no markup.
std::string notePage(const DeskFrame& frame, std::string_view heading, std::string_view text)
{
    return deskHead(frame, heading) + "<h1>" + htmlEscaped(heading) + "</h1>\n<p>" + htmlEscaped(text) + "</p>\n" +
           backLink(frame) + deskFoot(frame);
}

}  // namespace tolvane
