/*
 * Works out an arithmetic check by recursive descent over exact fractions, so no rounding creeps
 * in. A sum is made of products and a product of factors, and a factor in parentheses leads back
 * to a sum; this layering gives the operators their precedence. The methods share one place in the
 * text, at_, which each moves past what it has read. The first fault is thrown as a Failure from
 * any depth, and run turns it into the error of the result, so no exception of that type leaves
 * the parser.
 */
#include "sources/expression.h"

#include <limits>
#include <string>

namespace tolvane {

namespace {

// Records the first error met and stops there.
struct Failure {
    std::string message;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Good for one run only: at_ starts at the front of the text and is not set back. The text is
// viewed, not copied, so it must outlive the parser.
class ExpressionParser {
public:
    explicit ExpressionParser(std::string_view text) : text_(text) {}

    ExpressionResult run()
    {
        skipBlanks();
        if (at_ == text_.size()) return {std::nullopt, "the check is empty"};
        try {
            Rational value = sum();
            skipBlanks();
            // sum returns at the first character that is not an operator it knows, so leftovers
            // are caught here: "2 3" and "4)" would otherwise pass as 2 and 4.
            if (at_ < text_.size()) fail(unexpectedHere());
            return {value, ""};
        } catch (const Failure& f) {
            return {std::nullopt, f.message};
        }
    }

private:
    [[noreturn]] void fail(const std::string& message, std::size_t where) const
    {
        // Columns count bytes from 1. A fault at the end of the text gets no column, as there is
        // no character to point at.
        throw Failure{message + (where < text_.size() ? " at column " + std::to_string(where + 1) : "")};
    }
    [[noreturn]] void fail(const std::string& message) const { fail(message, at_); }

    void skipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }

    // The character at the current place, whole even when it takes several bytes.
    std::string quoteHere() const
    {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so they are
        // gathered with it. The caller must make sure that at_ is before the end.
        std::size_t end = at_ + 1;
        while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
        return "'" + std::string(text_.substr(at_, end - at_)) + "'";
    }

    // Where an operator is expected: what to write instead of the usual slips, or nothing.
    std::string slipHere() const
    {
        std::string c = quoteHere();
        if (c == "'X'" || c == "'\xC3\x97'") return " (multiply with x or *)";
        if (c == "':'") {
            // A time is worked out in minutes: 4:15 is 4 x 60 + 15.
            std::size_t hours = at_;
            while (hours > 0 && isDigit(text_[hours - 1])) --hours;
            std::string_view minutes = text_.substr(at_ + 1, 2);
            // Digits on both sides of the colon make it a time: "4:05" gives the advice 4 x 60 +
            // 5, with the leading zero dropped. Any other colon falls through to the advice on
            // division.
            if (hours < at_ && minutes.size() == 2 && isDigit(minutes[0]) && isDigit(minutes[1]))
                return " (write a time in minutes: " + std::string(text_.substr(hours, at_ - hours)) + " x 60 + " +
                       std::string(minutes[0] == '0' ? minutes.substr(1) : minutes) + ")";
        }
        if (c == "'\xC3\xB7'" || c == "':'") return " (divide with /)";
        if (c == "'('") return " (write x before a parenthesis to multiply)";
        if (c == "','") return " (write numbers without commas)";
        return "";
    }

    std::string unexpectedHere() const { return "unexpected " + quoteHere() + slipHere(); }

    // An arithmetic step without a result counts as overflow. Callers pass the operator's place,
    // since at_ has moved past the right side by then.
    Rational checked(std::optional<Rational> value, std::size_t where) const
    {
        if (!value) fail("the arithmetic overflows 64-bit numbers", where);
        return *value;
    }

    Rational sum()
    {
        Rational value = product();
        for (;;) {
            skipBlanks();
            if (at_ == text_.size()) return value;
            char op = text_[at_];
            if (op != '+' && op != '-') return value;
            std::size_t where = at_++;
            Rational right = product();
            // Folding each right side in at once makes the operators group to the left: 10 - 4 - 3
            // is 6 - 3 = 3.
            value = checked(op == '+' ? value.plus(right) : value.minus(right), where);
        }
    }

    // Works like sum one level down, so in 2 + 3 x 4 the product 12 is complete before sum adds
    // it. Equal ranks go left to right: 6 / 2 x 3 is 9.
    Rational product()
    {
        Rational value = factor();
        for (;;) {
            skipBlanks();
            if (at_ == text_.size()) return value;
            char op = text_[at_];
            if (op != 'x' && op != '*' && op != '/') return value;
            std::size_t where = at_++;
            Rational right = factor();
            if (op == '/') {
                // Caught before dividing, so that a zero divisor is not reported as an overflow.
                if (right.isZero()) fail("division by zero", where);
                value = checked(value.dividedBy(right), where);
            } else {
                value = checked(value.times(right), where);
            }
        }
    }

    // Each ( and unary - goes one call deeper, so their nesting is bounded to keep the
    // stack within bounds whatever a source holds.
    class Nesting {
    public:
        explicit Nesting(ExpressionParser& parser) : parser_(parser)
        {
            // The 101st level fails. A constructor that throws gets no destructor call, so depth_
            // stays raised, which does no harm because the failure ends the whole parse.
            if (++parser_.depth_ > MaxNesting)
                parser_.fail("the check nests ( and - more than " + std::to_string(MaxNesting) + " deep");
        }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        ~Nesting() { --parser_.depth_; }

    private:
        ExpressionParser& parser_;
    };

    Rational factor()
    {
        skipBlanks();
        if (at_ == text_.size()) fail("the check ends where a number or ( is expected");
        char c = text_[at_];
        if (c == '-') {
            Nesting nested(*this);
            std::size_t where = at_++;
            // The minus takes only the next factor, so -2 x 3 is (-2) x 3, and 2 - -3 is 5.
            return checked(factor().negated(), where);
        }
        if (c == '(') {
            Nesting nested(*this);
            ++at_;
            Rational value = sum();
            skipBlanks();
            if (at_ == text_.size()) fail("the check ends where ) is expected");
            if (text_[at_] != ')') {
                std::string slip = slipHere();
                fail(slip.empty() ? ") is expected" : ") is expected, not " + quoteHere() + slip);
            }
            ++at_;
            return value;
        }
        if (c >= '0' && c <= '9') return number();
        if (c == '.') fail("a decimal starts with a digit (0.5, not .5)");
        // Needs no return after it, since fail never comes back.
        fail("a number or ( is expected, not " + quoteHere());
    }

    // Collects the digits as one integer and counts the places in scale: "5.15" becomes 515 over
    // 100, which is exact.
    Rational number()
    {
        std::size_t start = at_;
        std::int64_t digits = 0;
        std::int64_t scale = 1;
        // Only noted while reading, so the digits are still consumed to the end and the message
        // can quote the whole number.
        bool tooLarge = false;
        auto take = [&](char c) {
            // Asks whether digits * 10 plus the new digit would pass the maximum, turned round so
            // that the test itself cannot overflow.
            if (digits > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) tooLarge = true;
            else digits = digits * 10 + (c - '0');
        };
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') take(text_[at_++]);
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (at_ == text_.size() || text_[at_] < '0' || text_[at_] > '9')
                fail("a digit is expected after the decimal point");
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                take(text_[at_++]);
                if (scale > std::numeric_limits<std::int64_t>::max() / 10) tooLarge = true;
                else scale *= 10;
            }
        }
        if (tooLarge)
            fail("the number " + std::string(text_.substr(start, at_ - start)) + " is too large", start);
        // The scale starts at 1 and only grows, so the denominator is never zero here.
        return *Rational::of(digits, scale);
    }

    static constexpr int MaxNesting = 100;

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

}  // namespace

ExpressionResult evaluateExpression(std::string_view text)
{
    return ExpressionParser(text).run();
}

}  // namespace tolvane
