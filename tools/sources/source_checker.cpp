/*
 * Checks a problem source rule by rule and turns it into bank records, topic counts and messages
 * sorted by line. Each parsed problem passes through checks of its topic, screen, answer, proof,
 * example, digit grouping and uniqueness. The screen check fills the record and the answer check
 * hands back a usable answer or an empty string; the later checks read both, so they must run
 * after these two. A fault is reported and checking goes on, so one run can show the faults of
 * many problems. Two maps kept for the whole run find repeated texts and checks.
 */
#include "sources/source_checker.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "console/code_page.h"
#include "records/player_roster.h"
#include "sources/answer_form.h"
#include "sources/code_rules.h"
#include "sources/expression.h"
#include "sources/plain_spelling.h"
#include "sources/text_trim.h"
#include "sources/utf8_text.h"

namespace tolvane {

namespace {

// Pads to at least four hex digits, so a tab reads U+0009; the buffer holds the longest case,
// eight digits after "U+" and the closing null.
std::string hexOf(char32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(c));
    return text;
}

// A character as a message shows it: controls by their number only.
std::string quoted(char32_t c)
{
    // U+00A0 is here too because between quotes it would look like a plain blank.
    if (c < 0x20 || c == 0x7F || c == 0xA0) return hexOf(c);
    if (c < 0x80) return "'" + encodeUtf8(c) + "'";
    return "'" + encodeUtf8(c) + "' (" + hexOf(c) + ")";
}

// Takes an index from 0 and writes a column from 1.
std::string atColumn(std::size_t index) { return " at column " + std::to_string(index + 1); }

// Makes the key for comparing checks: "3 * 4" and "3*4" both become "3*4".
std::string withoutBlanks(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

// What a message suggests for a character a screen line cannot hold, after lead.
std::string spellingAdvice(const std::optional<std::string>& spelling, const char* lead)
{
    // No spelling and an empty spelling differ: the first adds nothing to the message, the second
    // says that the character can simply go.
    if (!spelling) return "";
    if (spelling->empty()) return lead + std::string("leave it out");
    // Characters are counted, not bytes, so a single non-ASCII character still gets single quotes
    // and only longer spellings get double ones.
    const char* mark = decodeUtf8(*spelling).chars.size() == 1 ? "'" : "\"";
    return lead + std::string("write ") + mark + *spelling + mark + " instead";
}

// An answer the player can type and the game can match, whatever it means.
bool typeable(std::string_view answer)
{
    if (answer.empty() || answer.size() > std::size_t(ProblemBank::AnswerWidth)) return false;
    for (char c : answer)
        if (answerCharFault(std::uint8_t(c)) != AnswerCharFault::None) return false;
    return true;
}

// The screen text as one string, a line break after each line.
std::string textOf(const Problem& record)
{
    std::string text;
    for (const std::string& line : record.lines) {
        // The padding goes, so the text rules see the end of each line right after its last word.
        text += trimmedRight(line);
        text += '\n';
    }
    return text;
}

std::string exampleIsAnswer(const std::string& example)
{
    return "the example \"like " + example + "\" is the answer itself: choose another example";
}

// The value an answer of a number form stands for, when it can be worked out.
std::optional<Rational> valueOfAnswer(const std::string& answer, AnswerForm form)
{
    // A time is counted in minutes, so "1:30" becomes 1 * 60 + 30 = 90 and can be compared with
    // the value of a check.
    if (form.kind == AnswerForm::Time) {
        std::size_t colon = answer.find(':');
        auto hours = evaluateExpression(answer.substr(0, colon)).value;
        auto minutes = evaluateExpression(answer.substr(colon + 1)).value;
        if (!hours || !minutes) return std::nullopt;
        auto inMinutes = hours->times(Rational(60));
        return inMinutes ? inMinutes->plus(*minutes) : std::nullopt;
    }
    return evaluateExpression(answer).value;
}

// One instance serves one source: run moves result_ out at the end, and number_, texts_ and
// checks_ carry over from problem to problem without a reset.
class SourceChecker {
public:
    CheckedSource run(std::string_view text)
    {
        ProblemSource source = parseProblemSource(text);
        result_.diagnostics = std::move(source.diagnostics);
        // number_ is still 0 here, so this message belongs to no problem.
        if (source.problems.empty()) report(0, "the source holds no problem");
        for (const SourceProblem& problem : source.problems) {
            ++number_;
            result_.problemLines.push_back(problem.line);
            // Equality, not "greater than", gives this message once, at the first problem too
            // many; the ones after it are still checked.
            if (number_ == ProblemBank::MaxProblems + 1)
                report(problem.line, "a bank holds at most " + std::to_string(ProblemBank::MaxProblems) +
                                         " problems: this is problem " + std::to_string(number_) +
                                         "; take one out to add one");
            checkProblem(problem);
        }
        // Messages arrive grouped by problem and by check, with the parser's own first. A stable
        // sort keeps that order among messages on the same line.
        std::stable_sort(result_.diagnostics.begin(), result_.diagnostics.end(),
                         [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
        // A member is not moved by a plain return, so the move is spelled out; it leaves result_
        // spent.
        return std::move(result_);
    }

private:
    void report(int line, std::string message) { result_.diagnostics.push_back({line, number_, std::move(message)}); }

    void checkProblem(const SourceProblem& problem)
    {
        Problem record;
        // Every row starts as a full line of blanks, so rows the source does not give still have
        // the width of a bank line.
        for (auto& line : record.lines) line.assign(ProblemBank::LineWidth, ' ');
        checkTopic(problem);
        bool hasText = checkScreen(problem, record);
        std::string answer = checkAnswer(problem);
        // An unusable answer is stored as an empty string. The record is kept all the same, so
        // that problems and problemLines stay in step, index by index.
        record.answer = answer;
        AnswerForm form = AnswerForm::of(answer);
        checkProof(problem, record, answer, form);
        // Without screen text or a usable answer the cause is already reported, and a message
        // about a missing example would only add noise.
        if (hasText && !answer.empty() && form.needsExample()) checkExample(problem, record, answer, form);
        if (hasText && isLongWhole(answer)) checkGrouping(problem, record, answer);
        if (hasText) checkUnique(problem, record);
        result_.problems.push_back(std::move(record));
    }

    void checkTopic(const SourceProblem& problem)
    {
        if (!problem.topic) {
            report(problem.line, "\"topic:\" is missing");
            return;
        }
        if (problem.topic->text.empty()) {
            report(problem.topic->line, "the topic is empty");
            return;
        }
        // Topics are counted by their exact text, so two spellings make two topics; a missing or
        // empty one is not counted.
        ++result_.topics[problem.topic->text];
    }

    // Fills the record's lines; false when the problem has no text to show.
    bool checkScreen(const SourceProblem& problem, Problem& record)
    {
        if (problem.screen.empty()) {
            report(problem.line, "the problem has no screen lines (lines starting with \"|\")");
            return false;
        }
        bool anyText = false;
        for (std::size_t k = 0; k < problem.screen.size(); ++k) {
            const SourceLine& line = problem.screen[k];
            // Reports the first line too many and stops before it is used as an index into the
            // record; the lines after it are not examined.
            if (k == std::size_t(ProblemBank::LineCount)) {
                report(line.line, "a problem has at most " + std::to_string(ProblemBank::LineCount) +
                                      " screen lines: this is screen line " + std::to_string(k + 1));
                break;
            }
            // trimmedRight returns a view into the temporary string from screenCodes, so it is
            // copied within this statement, before the temporary ends. Trailing blanks thus do not
            // count towards the width.
            std::string codes(trimmedRight(screenCodes(line)));
            if (codes.size() > std::size_t(ProblemBank::LineWidth))
                report(line.line, "the screen line is " + std::to_string(codes.size()) + " columns wide, at most " +
                                      std::to_string(ProblemBank::LineWidth));
            if (k == 0 && !codes.empty())
                report(line.line, "the first screen line must be empty: the game writes \"Person currently "
                                  "playing is \" and the player's name over it");
            if (!codes.empty()) anyText = true;
            // A line that is too wide has been reported and is cut, a short one is padded, so each
            // stored row has exactly LineWidth columns. checkUnique relies on this.
            record.lines[k] = codes.substr(0, std::size_t(ProblemBank::LineWidth));
            record.lines[k].resize(std::size_t(ProblemBank::LineWidth), ' ');
        }
        // Reached when screen lines exist but hold nothing except blanks.
        if (!anyText) report(problem.line, "the screen text is empty");
        return anyText;
    }

    // The code page 437 codes of a screen line; a refused character keeps its column as '?'.
    std::string screenCodes(const SourceLine& line)
    {
        Utf8Text text = decodeUtf8(line.text);
        std::string codes;
        // Messages are collected first and reported after the loop, because the advice on a
        // spelling depends on the width of the whole line.
        std::vector<std::string> faults;
        std::vector<std::size_t> spelled;  // the faults that suggest a spelling
        std::size_t fixedWidth = 0;        // the line's width with every suggested spelling
        for (std::size_t k = 0; k < text.chars.size(); ++k) {
            char32_t c = text.chars[k];
            auto code = codeOf(c);
            std::string fault;
            std::optional<std::string> spelling;
            // Tested first because a tab is also below 0x20 and needs advice of its own, not that
            // of a control character.
            if (c == '\t') {
                fault = "a tab" + atColumn(k) + ": write blanks instead";
            } else if (!code) {
                spelling = plainSpelling(c);
                fault = quoted(c) + atColumn(k) + " is not in code page 437" +
                        (spelling ? spellingAdvice(spelling, ": ")
                                  : ": write it in other words or signs of code page 437");
            } else if (std::string action = actionOf(*code); !action.empty()) {
                spelling = plainSpelling(c);
                fault = quoted(c) + atColumn(k) + " is code " + std::to_string(*code) +
                        ", which the screen does not show: it " + action + spellingAdvice(spelling, "; ");
            } else if (isFalseBlank(*code)) {
                fault = quoted(c) + atColumn(k) + " shows as a blank but is not one: write a blank";
            } else if (c < 0x20 || c == 0x7F) {
                fault = "the control character " + quoted(c) + atColumn(k) + ": write its glyph '" +
                        encodeUtf8(glyphOf(*code)) + "' instead";
            }
            // Must come before the push below: the current size of faults is the index this
            // character's message is about to get.
            if (spelling) spelled.push_back(faults.size());
            if (!fault.empty()) faults.push_back(fault);
            // The code is read only when there is no fault. A character without a code has been
            // given one above, so the empty optional is never dereferenced.
            codes += fault.empty() ? char(*code) : '?';
            // A spelling of three characters adds 3 and an empty one adds 0; any other character,
            // refused or not, adds 1.
            fixedWidth = spelling ? fixedWidth + decodeUtf8(*spelling).chars.size() : fixedWidth + 1;
        }
        // A spelling longer than its character must still leave a line that builds.
        std::size_t width = ProblemBank::LineWidth;
        // Applies only when the line fits as written and the spellings push it over. A full line
        // with one three-character spelling, for example, ends up two columns too wide.
        if (fixedWidth > width && text.chars.size() <= width)
            for (std::size_t k : spelled)
                faults[k] += ", and shorten the line, which is then " + std::to_string(fixedWidth) + " columns wide";
        for (std::string& fault : faults) report(line.line, std::move(fault));
        // The characters before the malformed sequence have been checked and coded, and the rest
        // of the line is dropped. badColumn counts from 1 and atColumn adds 1, hence the
        // subtraction.
        if (text.badColumn) report(line.line, "the screen line is not valid UTF-8" + atColumn(std::size_t(text.badColumn - 1)));
        return codes;
    }

    // The answer's bytes as stored, or the number a fault says to write instead; empty
    // when it is missing or unusable.
    std::string checkAnswer(const SourceProblem& problem)
    {
        if (!problem.answer) {
            report(problem.line, "\"answer:\" is missing");
            return "";
        }
        const SourceLine& answer = *problem.answer;
        if (answer.text.empty()) {
            report(answer.line, "the answer is empty");
            return "";
        }
        Utf8Text text = decodeUtf8(answer.text);
        if (text.badColumn) {
            report(answer.line, "the answer is not valid UTF-8");
            return "";
        }
        bool sound = true;
        std::optional<std::string> number = numberBeforeWords(answer.text);
        // An answer that can be typed as it stands is left alone, even when a number is found at
        // its start.
        if (number && !typeable(answer.text)) {
            report(answer.line, "the answer is a number with words after it: write just the number (answer: " +
                                    *number + ") and let the text say what it counts");
            // The other rules judge the number, so the faults of the mended problem show at once.
            return *number;
        }
        // Counts characters, not bytes, and does not return, so faults of single characters are
        // reported as well.
        if (text.chars.size() > std::size_t(ProblemBank::AnswerWidth)) {
            report(answer.line, "the answer has " + std::to_string(text.chars.size()) + " characters, at most " +
                                    std::to_string(ProblemBank::AnswerWidth));
            sound = false;
        }
        // One message per kind of fault, for the first character that shows it. The fault's value
        // is the index, so the values of AnswerCharFault must stay below 4.
        bool seen[4] = {};
        for (char32_t c : text.chars) {
            // The range test comes before the narrowing: U+0141 cut to a byte would be 0x41 and
            // pass for the letter "A".
            auto fault = c < 0x80 ? answerCharFault(std::uint8_t(c)) : AnswerCharFault::Untypeable;
            if (fault == AnswerCharFault::None || seen[int(fault)]) continue;
            seen[int(fault)] = true;
            sound = false;
            switch (fault) {
            case AnswerCharFault::Blank:
                report(answer.line, "the answer holds a blank: an answer is one word or number");
                break;
            case AnswerCharFault::SmallLetter: {
                std::string capitals = foldToCapitals(answer.text);
                // The folded answer is offered only if it can be typed as a whole; with another
                // fault left in it, the message gives just the general advice.
                report(answer.line, "the answer holds the small letter " + quoted(c) +
                                        ": the game compares in capitals, so write " +
                                        (typeable(capitals) ? capitals : "it in capitals"));
                break;
            }
            default:
                report(answer.line, "the answer holds " + quoted(c) +
                                        ", which cannot be typed: an answer uses printable ASCII");
                break;
            }
        }
        // An answer with any fault comes back empty, which tells the later checks to skip it.
        return sound ? answer.text : "";
    }

    // The check proves a number answer; a reason explains any other.
    void checkProof(const SourceProblem& problem, const Problem& record, const std::string& answer, AnswerForm form)
    {
        // With both lines present neither is judged, since it is unclear which one is meant to
        // stay.
        if (problem.check && problem.reason) {
            report(problem.reason->line, "both \"check:\" and \"reason:\": a number answer has a check, any other "
                                         "answer a reason");
            return;
        }
        if (!problem.check && !problem.reason) {
            report(problem.line, "\"check:\" is missing (or \"reason:\" for an answer that is not a number)");
            return;
        }
        if (problem.reason) {
            if (problem.reason->text.empty()) report(problem.reason->line, "the reason is empty");
            else if (form.isNumber())
                report(problem.reason->line, "the answer " + answer + " is " + form.describe() +
                                                 ": prove it with \"check:\" instead of \"reason:\"");
            return;
        }
        const SourceLine& check = *problem.check;
        // Worked out before the answer is looked at, so a broken check is reported even when the
        // answer is unusable.
        ExpressionResult result = evaluateExpression(check.text);
        if (!result.value) {
            report(check.line, "check: " + result.error);
            return;
        }
        if (answer.empty()) return;
        if (!form.isNumber()) {
            report(check.line, "the answer " + answer + " is not a whole number, decimal, fraction or time, so it "
                               "takes \"reason:\" instead of \"check:\"");
            return;
        }
        // Writes the check's value in the form of the answer; nothing comes back when that form
        // cannot express the value.
        std::optional<std::string> written = form.write(*result.value);
        if (!written) {
            std::string kind = form.kind == AnswerForm::Time ? "a time (whole minutes from 0)" : form.describe();
            report(check.line, "the check gives " + result.value->text() + ", which is not " + kind +
                                   " like the answer " + answer);
            return;
        }
        // The comparison is between texts, not values, because a right value in another spelling
        // still needs a message of its own.
        if (*written == answer) return;
        // The check's value is known to be present here, so an answer whose value cannot be worked
        // out does not compare equal and falls to the last message.
        if (valueOfAnswer(answer, form) == result.value) {
            std::string message = "the answer " + answer + " has the check's value but is not written as the game "
                                  "expects: write " + *written;
            std::vector<std::string> examples = likeExamples(textOf(record));
            // Once the answer is rewritten it would equal this example, and checkExample would
            // report that on the next run; saying it now saves a round.
            if (std::find(examples.begin(), examples.end(), *written) != examples.end())
                message += ", and choose another example than \"like " + *written + "\"";
            report(check.line, message);
        } else
            report(check.line, "the check gives " + *written + ", but the answer is " + answer);
    }

    // A right answer must not be refused for its form, so the text shows the form.
    void checkExample(const SourceProblem& problem, const Problem& record, const std::string& answer, AnswerForm form)
    {
        std::vector<std::string> examples = likeExamples(textOf(record));
        // The answer line exists here: the caller passes on a non-empty answer only, and
        // checkAnswer returns one only when the line is present.
        int line = problem.answer->line;
        bool shown = false;
        for (const std::string& example : examples) {
            if (AnswerForm::of(example) != form) continue;
            // Set before the comparison, so an example equal to the answer gets its own message
            // and not also the one about a missing form.
            shown = true;
            if (example == answer)
                report(line, exampleIsAnswer(example));
        }
        if (shown) return;
        std::string message = "the answer " + answer + " is " + form.describe() +
                              ": the text must show one as an example after \"like \" (such as \"like " +
                              form.sample(answer) + "\"), so that a right answer is not refused for its form";
        // Names the form of the first example, to show why it does not count for this answer.
        if (!examples.empty())
            message += "; \"like " + examples.front() + "\" is " + AnswerForm::of(examples.front()).describe();
        report(line, message);
    }

    // 3,834 or 3 834 is refused as surely as a wrong answer, so the text says how to write it.
    void checkGrouping(const SourceProblem& problem, const Problem& record, const std::string& answer)
    {
        std::string text = textOf(record);
        if (saysWithoutCommas(text)) return;
        int line = problem.answer->line;
        for (const std::string& example : likeExamples(text)) {
            // The first long whole example settles the matter, as it shows the digits written
            // together. If it is the answer itself, that is reported instead.
            if (!isLongWhole(example)) continue;
            if (example == answer)
                report(line, exampleIsAnswer(example));
            return;
        }
        // The minus sign is not a digit: "-3834" has 5 characters but counts as 4 digits.
        report(line, "the answer " + answer + " has " + std::to_string(answer.size() - (answer[0] == '-')) +
                         " digits, which a child may type as " + withCommas(answer) +
                         ": the text must say how to write it, such as \"Type the number without commas or "
                         "spaces.\"");
    }

    void checkUnique(const SourceProblem& problem, const Problem& record)
    {
        std::string text;
        // The rows are joined without a separator. As each has the full width, the same words
        // split differently over rows still give different keys.
        for (const std::string& line : record.lines) text += line;
        // emplace keeps the entry already there, so a third copy is also reported against the
        // first problem and not the second.
        auto [atText, freshText] = texts_.emplace(std::move(text), problem.line);
        if (!freshText) report(problem.line, "the same screen text as the problem at line " + std::to_string(atText->second));
        if (!problem.check || problem.reason) return;
        // Only blanks and tabs are ignored: "3*4" and "4*3" count as different checks.
        std::string check = withoutBlanks(problem.check->text);
        if (check.empty()) return;
        auto [atCheck, freshCheck] = checks_.emplace(std::move(check), problem.check->line);
        if (!freshCheck)
            report(problem.check->line, "the same check as the problem at line " + std::to_string(atCheck->second));
    }

    CheckedSource result_;
    // Number of the problem being checked, from 1; report puts it into each message.
    int number_ = 0;
    std::map<std::string, int> texts_;   // screen text -> the line of the first problem with it
    std::map<std::string, int> checks_;  // check without blanks -> the line it was first written on
};

}  // namespace

// A new checker for each call, so texts and checks of one source are not compared with those of
// another.
CheckedSource checkProblemSource(std::string_view text)
{
    return SourceChecker().run(text);
}

}  // namespace tolvane
