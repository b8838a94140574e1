/*
 * Finds what a player could not see or type in a bank, and lays out records with those findings
 * under them. marksOf gives the marks of one record and bankMarks the messages for the file as a
 * whole. showRecord finds nothing itself: it takes marks made beforehand and relies on their field
 * numbers and their columns from 1 to place each under its text. Lines and answers are both
 * scanned by eachRun, so a row of equal faulty codes gives one mark, not one per character.
 */
#include "bank/bank_inspector.h"

#include <charconv>
#include <cstdio>

#include "console/code_page.h"
#include "sources/code_rules.h"

namespace tolvane {

namespace {

constexpr int AnswerField = ProblemBank::LineCount + 1;

// Takes positions from 0, the last one included, and words them from 1: 4 and 6 give "columns 5 to
// 7".
std::string columns(std::size_t first, std::size_t last)
{
    if (first == last) return "column " + std::to_string(first + 1);
    return "columns " + std::to_string(first + 1) + " to " + std::to_string(last + 1);
}

// Calls report once for each run of equal codes that fault gives a message for.
template <typename Fault, typename Report>
void eachRun(const std::string& codes, Fault fault, Report report)
{
    // fault sees just the first code of a run and its position. In "AAAB" the runs are 0 to 2 and
    // 3 to 3; k jumps to the end of each, which is at least one further on, so the loop ends.
    for (std::size_t k = 0; k < codes.size();) {
        std::size_t end = k + 1;
        while (end < codes.size() && codes[end] == codes[k]) ++end;
        std::string message = fault(std::uint8_t(codes[k]), k);
        if (!message.empty()) report(k, end - 1, message);
        k = end;
    }
}

std::string lineMessage(std::uint8_t code)
{
    // The action is asked for first, so a code that has one is reported by it and the blank test
    // is not reached.
    if (std::string action = actionOf(code); !action.empty())
        return "code " + std::to_string(code) + " is not shown: it " + action;
    if (isFalseBlank(code)) return "code " + std::to_string(code) + " shows as a blank but is not one";
    return "";
}

std::string hexOf(std::string_view codes)
{
    std::string out;
    char text[4];
    for (char c : codes) {
        // The cast keeps a code above 127 from being widened as a negative number, which would
        // print more than two digits and be cut short by the buffer.
        std::snprintf(text, sizeof text, "%02X", unsigned(std::uint8_t(c)));
        out += out.empty() ? "" : " ";
        out += text;
    }
    return out;
}

void appendMarks(std::string& out, const std::vector<Mark>& marks, int field, std::size_t indent)
{
    for (const Mark& mark : marks) {
        if (mark.field != field) continue;
        // Column 5 of a screen line, whose label takes 4 characters, gets 4 + 5 - 1 = 8 blanks
        // before its caret.
        if (mark.column == 0) out += std::string(indent, ' ') + "! " + mark.message + "\n";
        else out += std::string(indent + std::size_t(mark.column) - 1, ' ') + "^ " + mark.message + "\n";
    }
}

}  // namespace

// Marks come out in field order: the problem as a whole, then the lines, then the answer.
std::vector<Mark> marksOf(const BankRecord& record, int number)
{
    std::vector<Mark> marks;
    if (number > ProblemBank::MaxProblems)
        marks.push_back({0, 0, "problem " + std::to_string(number) + " lies past the " +
                                   std::to_string(ProblemBank::MaxProblems) +
                                   " places of a player's progress map: finishing it stops the game with "
                                   "\"Illegal function call\""});
    for (int field = 1; field <= ProblemBank::LineCount; ++field) {
        const std::string& line = record.problem.lines[std::size_t(field - 1)];
        if (field == 1) {
            std::size_t first = 0;
            while (first < line.size() && showsBlank(std::uint8_t(line[first]))) ++first;
            if (first < line.size())
                marks.push_back({1, int(first) + 1, columns(first, first) + ": line 1 is not blank: the game "
                                                    "writes \"Person currently playing is \" and the player's "
                                                    "name over it"});
        }
        eachRun(line, [](std::uint8_t code, std::size_t) { return lineMessage(code); },
                [&](std::size_t first, std::size_t last, const std::string& message) {
                    marks.push_back({field, int(first) + 1, columns(first, last) + ": " + message});
                });
    }

    const std::string& answer = record.problem.answer;
    const std::string& field = record.answerField;
    // Returns early, as there is nothing to scan and the field message below would speak of the
    // first 0 bytes.
    if (answer.empty()) {
        marks.push_back({AnswerField, 0, "the answer is empty: no typed answer can match it"});
        return marks;
    }
    // An answer that fills the field is well formed too: with nothing after it, find_first_not_of
    // gives npos.
    bool wellFormed = answer.find(' ') == std::string::npos &&
                      field.find_first_not_of(' ', answer.size()) == std::string::npos;
    if (!wellFormed)
        marks.push_back({AnswerField, 0, "the answer field is not the answer followed by blanks: the game takes "
                                         "its first " + std::to_string(answer.size()) + " bytes as the answer"});
    // An answer " 12" gets two marks, the one above for holding a blank and one here at column 1.
    // In "1 2" the blank is not first, so only the mark above speaks of it.
    eachRun(answer,
            [](std::uint8_t code, std::size_t at) -> std::string {
                switch (answerCharFault(code)) {
                case AnswerCharFault::Blank:
                    return at == 0 ? "a blank first can never be typed: the game drops a leading blank" : "";
                case AnswerCharFault::SmallLetter:
                    return std::string("the small letter ") + char(code) +
                           " can never match: the game turns typed letters into capitals";
                case AnswerCharFault::Untypeable:
                    return "code " + std::to_string(code) + " cannot be typed";
                case AnswerCharFault::None:
                    break;
                }
                return "";
            },
            [&](std::size_t first, std::size_t last, const std::string& message) {
                marks.push_back({AnswerField, int(first) + 1, columns(first, last) + ": " + message});
            });
    return marks;
}

std::vector<std::string> bankMarks(const BankImage& image)
{
    std::vector<std::string> marks;
    std::size_t count = image.records.size();
    // A file shorter than one record also has no records, but is reported below as incomplete and
    // not as empty.
    if (count == 0 && image.leftover == 0) marks.push_back("the bank holds no problem");
    if (count > std::size_t(ProblemBank::MaxProblems))
        marks.push_back("the bank holds " + std::to_string(count) + " problems, more than the " +
                        std::to_string(ProblemBank::MaxProblems) + " a player's progress map has places for");
    if (image.leftover != 0) {
        char countText[32];
        auto written = std::to_chars(countText, countText + sizeof countText, image.count);
        // to_chars writes no closing zero, so the count's text is taken up to written.ptr.
        marks.push_back("the file is " + std::to_string(image.size) + " bytes, not a whole number of " +
                        std::to_string(ProblemBank::RecordLength) + "-byte records: the game counts " +
                        std::string(countText, written.ptr) +
                        " problems and never reads the incomplete last record of " + std::to_string(image.leftover) +
                        " bytes");
    }
    return marks;
}

std::string showRecord(const BankRecord& record, int number, int count, const std::vector<Mark>& marks)
{
    std::string out = "problem " + std::to_string(number) + " of " + std::to_string(count) + "\n";
    appendMarks(out, marks, 0, 0);
    for (int field = 1; field <= ProblemBank::LineCount; ++field) {
        char label[16];  // room for any int, as the optimiser cannot always see 1 to 21
        std::snprintf(label, sizeof label, "%2d |", field);
        out += label + shownText(record.problem.lines[std::size_t(field - 1)]) + "|\n";
        appendMarks(out, marks, field, 4);
    }
    out += "answer: " + shownText(record.problem.answer) + "\n";
    bool fieldMarked = false;
    for (const Mark& mark : marks) fieldMarked = fieldMarked || mark.field == AnswerField;
    appendMarks(out, marks, AnswerField, 8);
    // The bytes in hexadecimal are added only when the answer has a mark, since they can show what
    // the printed answer does not, such as codes that follow it in the field.
    if (fieldMarked) out += "field:  " + hexOf(record.answerField) + "\n";
    return out;
}

}  // namespace tolvane
