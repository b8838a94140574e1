#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/rational.h"

namespace tolvane {

// How an answer writes a number: "623" and "-12", "5.15", "3/4", "4:15" (minutes),
// or not a number at all ("B", "TRIANGLE").
struct AnswerForm {
    enum Kind { Whole, Decimal, Fraction, Time, Word };
    Kind kind = Word;
    int places = 0;  // digits after the point of a decimal

    static AnswerForm of(std::string_view answer);

    bool isNumber() const { return kind != Word; }
    // Whole numbers need no example in the text; every other number form does.
    bool needsExample() const { return kind == Decimal || kind == Fraction || kind == Time; }

    // The value written in this form, or nothing when the form cannot write it exactly:
    // a decimal with exactly these places, a fraction in lowest terms with a denominator
    // above 1, a time H:MM of a whole, non-negative number of minutes.
    std::optional<std::string> write(const Rational& value) const;

    // "a decimal with 2 places" and the like, for messages.
    std::string describe() const;
    // An example of the form for messages: "4.50", "3/4", "3:05", or another one when
    // that is the answer itself, which an example must not be.
    std::string sample(std::string_view answer) const;

    bool operator==(const AnswerForm&) const = default;
};

// A whole number of four or more digits, which a child may type with its digits in
// groups (3,834 or 3 834), so the text has to say how to write it.
bool isLongWhole(std::string_view answer);
// A long whole number in groups of three with commas: "3,834", "-45,260".
std::string withCommas(std::string_view answer);
// Whether a text says "without commas" (any letter case; a line break counts as a blank).
bool saysWithoutCommas(std::string_view text);

// The number that an answer starts with, when words follow it ("27 children" gives
// 27, "2.5kg" gives 2.5); nothing for any other answer.
std::optional<std::string> numberBeforeWords(std::string_view answer);

// The words that follow "like" in a text, one for each "like" (any letter case)
// that stands as a word and is followed by blanks or line breaks; closing
// punctuation (". , ; : ! ? ) ' \"") is taken off the end of each word.
std::vector<std::string> likeExamples(std::string_view text);

}  // namespace tolvane
