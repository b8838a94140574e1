/*
 * Sorts an answer by the way its number is written and writes exact values back in that same form.
 * AnswerForm::of does the sorting from the characters alone, and write, describe and sample then
 * branch on the kind it found. The free functions below build on it to judge long whole numbers
 * and to split a number from the words after it, while two others search a problem's text for
 * hints on how to type the answer. Nothing is kept between calls.
 */
#include "sources/answer_form.h"

#include <cstdint>
#include <limits>

namespace tolvane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The number of digits from the front of text.
std::size_t digitRun(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && isDigit(text[n])) ++n;
    return n;
}

std::string withSign(bool negative, std::string digits) { return negative ? "-" + digits : digits; }

// Cuts the sign off the text instead of negating v, because the lowest 64-bit value has no
// positive counterpart.
std::string magnitudeText(std::int64_t v)
{
    std::string digits = Rational(v).text();
    return digits[0] == '-' ? digits.substr(1) : digits;
}

}  // namespace

// Reads an optional minus, a run of digits, one mark and a second run that must reach the end.
// "-5.15" has lead 1, the mark '.' and trail 2, so it is a Decimal with 2 places.
AnswerForm AnswerForm::of(std::string_view answer)
{
    std::string_view rest = answer;
    bool negative = !rest.empty() && rest[0] == '-';
    if (negative) rest.remove_prefix(1);
    std::size_t lead = digitRun(rest);
    // With no digit in front there is no number, so "", "-" and ".5" are all Word.
    if (lead == 0) return {Word, 0};
    if (lead == rest.size()) return {Whole, 0};
    char mark = rest[lead];
    std::string_view tail = rest.substr(lead + 1);
    std::size_t trail = digitRun(tail);
    // Refuses an empty tail, as in "4.", and a tail with anything but digits: in "1.2.3" the tail
    // is "2.3", whose run of 1 falls short of its size of 3.
    if (trail == 0 || trail != tail.size()) return {Word, 0};
    if (mark == '.') return {Decimal, int(trail)};
    if (mark == '/') return {Fraction, 0};
    // A time takes exactly two digits after the colon and no sign, so "4:5" and "-4:15" are Word.
    if (mark == ':' && !negative && trail == 2) return {Time, 0};
    return {Word, 0};
}

std::optional<std::string> AnswerForm::write(const Rational& value) const
{
    switch (kind) {
    case Whole:
        if (!value.isWhole()) return std::nullopt;
        return value.text();
    case Fraction:
        if (value.isWhole()) return std::nullopt;
        return withSign(value.isNegative(), magnitudeText(value.numerator()) + "/" +
                                                magnitudeText(value.denominator()));
    case Time: {
        if (!value.isWhole() || value.isNegative()) return std::nullopt;
        // The value counts minutes: 185 gives 185 / 60 = 3 and 185 % 60 = 5, which is padded to
        // "3:05".
        std::int64_t minutes = value.numerator();
        std::string mm = std::to_string(minutes % 60);
        if (mm.size() < 2) mm.insert(mm.begin(), '0');
        return std::to_string(minutes / 60) + ":" + mm;
    }
    case Decimal: {
        std::int64_t scale = 1;
        for (int k = 0; k < places; ++k) {
            // Tested before multiplying, so scale cannot overflow. It can reach 10 to the 18th,
            // which makes 18 places the most this form can write.
            if (scale > std::numeric_limits<std::int64_t>::max() / 10) return std::nullopt;
            scale *= 10;
        }
        auto scaled = value.times(Rational(scale));
        // A value that needs more places is still a fraction after scaling: 1/8 with 2 places
        // becomes 12.5 and is refused, not rounded.
        if (!scaled || !scaled->isWhole()) return std::nullopt;
        std::string digits = magnitudeText(scaled->numerator());
        // Pads to places + 1 digits so that one stands before the point. For 1/20 with 2 places
        // the scaled value is 5, padded to "005" and written "0.05".
        if (digits.size() <= std::size_t(places)) digits.insert(digits.begin(), std::size_t(places) + 1 - digits.size(), '0');
        digits.insert(digits.end() - places, '.');
        return withSign(scaled->isNegative(), digits);
    }
    case Word:
        break;
    }
    return std::nullopt;
}

std::string AnswerForm::describe() const
{
    switch (kind) {
    case Whole: return "a whole number";
    case Decimal: return "a decimal with " + std::to_string(places) + (places == 1 ? " place" : " places");
    case Fraction: return "a fraction";
    case Time: return "a time";
    case Word: break;
    }
    return "not a number";
}

std::string AnswerForm::sample(std::string_view answer) const
{
    auto either = [answer](std::string first, std::string second) { return first == answer ? second : first; };
    // The samples already hold one decimal place, so only the others are filled up: 2 places give
    // one zero and "4.50".
    std::string zeros(std::size_t(places > 0 ? places - 1 : 0), '0');
    switch (kind) {
    case Whole: return either("12", "25");
    case Decimal: return either("4.5" + zeros, "2.5" + zeros);
    case Fraction: return either("3/4", "2/3");
    case Time: return either("3:05", "4:10");
    case Word: break;
    }
    return "";
}

bool isLongWhole(std::string_view answer)
{
    if (AnswerForm::of(answer).kind != AnswerForm::Whole) return false;
    // The sign is not a digit: "-3834" has 5 characters but counts as 4. Reading answer[0] is in
    // range because a Whole holds at least one digit.
    return answer.size() - (answer[0] == '-' ? 1 : 0) >= 4;
}

// The answer must not be empty, as its first character is read unchecked. Commas go in from the
// right, so the places still to be visited do not shift: "-45260" gets one at index 3, and then at
// is 3, not above first + 3 = 4, which ends the loop.
std::string withCommas(std::string_view answer)
{
    std::string out(answer);
    std::size_t first = answer[0] == '-' ? 1 : 0;
    for (std::size_t at = out.size(); at > first + 3; at -= 3) out.insert(at - 3, 1, ',');
    return out;
}

bool saysWithoutCommas(std::string_view text)
{
    std::string words;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n';
        // Drops leading blanks and squeezes each run to one, so the phrase is found even when a
        // line break and an indent split it.
        if (blank && (words.empty() || words.back() == ' ')) continue;
        words += blank ? ' ' : c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return words.find("without commas") != std::string::npos;
}

std::optional<std::string> numberBeforeWords(std::string_view answer)
{
    std::size_t end = 0;
    while (end < answer.size() && std::string_view("-0123456789./:").find(answer[end]) != std::string_view::npos) ++end;
    std::size_t word = end;
    while (word < answer.size() && answer[word] == ' ') ++word;
    // Needs number characters, then a letter after any blanks. "27" alone and "27 (about)" give
    // nothing.
    if (end == 0 || word == answer.size() || !isLetter(answer[word])) return std::nullopt;
    std::string_view number = answer.substr(0, end);
    // The run was gathered by character only, so it may be no number at all: "3-4 apples" yields
    // "3-4", which is a Word.
    if (!AnswerForm::of(number).isNumber()) return std::nullopt;
    return std::string(number);
}

std::vector<std::string> likeExamples(std::string_view text)
{
    static constexpr std::string_view Closing = ".,;:!?)'\"";
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    std::vector<std::string> found;
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if (lower(text[at]) != 'l' || lower(text[at + 1]) != 'i' || lower(text[at + 2]) != 'k' ||
            lower(text[at + 3]) != 'e')
            continue;
        // Keeps "unlike" from counting as "like".
        if (at > 0 && isLetter(text[at - 1])) continue;
        std::size_t next = at + 4;
        std::size_t start = next;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\n')) ++start;
        // Without a blank right after it, "like" is only the front of a longer word, such as
        // "likely", or has punctuation attached.
        if (start == next) continue;
        std::size_t end = start;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        std::string_view word = text.substr(start, end - start);
        while (!word.empty() && Closing.find(word.back()) != std::string_view::npos) word.remove_suffix(1);
        if (!word.empty()) found.emplace_back(word);
    }
    return found;
}

}  // namespace tolvane
