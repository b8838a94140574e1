/*
 * Turns a bank held in memory into source text and judges whether building that text would give
 * the same bank. dumpBank writes one entry per record through writeProblem, and puts the record's
 * marks both above the entry as comments and in the fault list. It then runs the finished text
 * through the source checker and, if nothing has been found by then, compares the problems parsed
 * from it with the records. The entries share one map of checks, so an entry's check can depend on
 * those written before it.
 */
#include "bank/bank_dumper.h"

#include <map>

#include "bank/bank_inspector.h"
#include "console/code_page.h"
#include "sources/answer_form.h"
#include "sources/source_checker.h"
#include "sources/text_trim.h"

namespace tolvane {

namespace {

// A zero byte, which has no glyph, is written as the symbol for NUL.
constexpr char32_t ZeroGlyph = U'\u2400';

// A check that gives the answer: the answer itself, or hours and minutes for a time.
std::string checkOf(const std::string& answer, AnswerForm form)
{
    if (form.kind != AnswerForm::Time) return answer;
    std::size_t colon = answer.find(':');
    std::string minutes = answer.substr(colon + 1);
    // Drops one leading zero at most: 7:05 gives "7 x 60 + 5", and 7:00 still keeps a digit as "7
    // x 60 + 0".
    if (minutes[0] == '0') minutes.erase(0, 1);
    return answer.substr(0, colon) + " x 60 + " + minutes;
}

std::string placeOf(const Mark& mark)
{
    if (mark.field == 0) return "";
    if (mark.field == ProblemBank::LineCount + 1) return "answer, ";
    return "line " + std::to_string(mark.field) + ", ";
}

void writeProblem(std::string& text, const BankRecord& record, const std::vector<std::string>& faults,
                  std::map<std::string, int>& checks)
{
    text += "\n";
    for (const std::string& fault : faults) text += "# not as stored: " + fault + "\n";
    text += "problem\ntopic: unknown\n";
    const auto& lines = record.problem.lines;
    // Blank lines at the end are left out, but one line stays even when the whole text is blank,
    // so each entry has a text line.
    std::size_t shown = lines.size();
    while (shown > 1 && trimmedRight(lines[shown - 1]).empty()) --shown;
    for (std::size_t k = 0; k < shown; ++k) {
        std::string_view line = trimmedRight(lines[k]);
        text += line.empty() ? "|\n" : "| " + glyphText(line, ZeroGlyph) + "\n";
    }
    std::string answer(trimmedRight(record.answerField));
    text += "answer: " + glyphText(answer, ZeroGlyph) + "\n";
    AnswerForm form = AnswerForm::of(answer);
    // An answer that is no number gets a reason in place of a check, and returns before the count
    // below, so it takes no part in it.
    if (!form.isNumber()) {
        text += "reason: not kept in the bank\n";
        return;
    }
    // Two problems may share an answer but not a check: later ones add nothing, visibly.
    std::string check = checkOf(answer, form);
    int seen = ++checks[check];
    // The added term is worth nothing: a second answer of 12 gets "12 + 0 x 2" and a third "12 + 0
    // x 3".
    if (seen > 1) check += " + 0 x " + std::to_string(seen);
    text += "check: " + check + "\n";
}

}  // namespace

DumpedSource dumpBank(const BankImage& image, std::string_view bankName)
{
    DumpedSource dumped;
    std::vector<std::string> whole = bankMarks(image);
    dumped.faults = whole;
    if (image.leftover != 0) dumped.faults.push_back("the incomplete last record is not written");

    dumped.text = "# The problems of " + std::string(bankName) +
                  ", written back by tolvane-bank dump.\n"
                  "# A bank keeps no topics, checks or reasons: each check restates its answer.\n";
    std::map<std::string, int> checks;
    // Indexed by problem number from 1, so slot 0 stays unused.
    std::vector<bool> marked(image.records.size() + 1, false);
    for (std::size_t k = 0; k < image.records.size(); ++k) {
        int number = int(k) + 1;
        std::vector<std::string> faults;
        for (const Mark& mark : marksOf(image.records[k], number)) faults.push_back(placeOf(mark) + mark.message);
        writeProblem(dumped.text, image.records[k], faults, checks);
        for (const std::string& fault : faults) dumped.faults.push_back("problem " + std::to_string(number) + ": " + fault);
        marked[k + 1] = !faults.empty();
    }

    // The checker finds the rest: a missing example, shared texts and the like.
    CheckedSource checked = checkProblemSource(dumped.text);
    for (const Diagnostic& d : checked.diagnostics) {
        // What the checker says of the whole source is passed on only if bankMarks found nothing,
        // and what it says of a problem only if that problem had no marks, so the consequences of
        // a known mark are not listed again.
        if (d.problem == 0 && whole.empty()) dumped.faults.push_back(d.message);
        if (d.problem > 0 && std::size_t(d.problem) < marked.size() && !marked[std::size_t(d.problem)])
            dumped.faults.push_back("problem " + std::to_string(d.problem) + ": " + d.message);
    }
    if (dumped.faults.empty()) {
        // The size test comes first because the checker may give fewer problems than the bank has
        // records.
        for (std::size_t k = 0; k < image.records.size(); ++k)
            if (k >= checked.problems.size() || !storedAs(checked.problems[k], image.records[k]))
                dumped.faults.push_back("problem " + std::to_string(k + 1) + " would not be built back the same");
    }
    return dumped;
}

}  // namespace tolvane
