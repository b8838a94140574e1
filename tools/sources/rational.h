#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

// An exact fraction in lowest terms with a positive denominator; numerator and
// denominator are 64-bit.
// Every operation works in 128 bits and gives nothing when the reduced result does
// not fit, so an overflow is always seen and never wraps.
class Rational {
public:
    Rational() = default;
    explicit Rational(std::int64_t whole) : numerator_(whole) {}

    // numerator / denominator reduced; nothing when the denominator is 0 or a part overflows.
    static std::optional<Rational> of(std::int64_t numerator, std::int64_t denominator);

    std::int64_t numerator() const { return numerator_; }
    std::int64_t denominator() const { return denominator_; }
    bool isWhole() const { return denominator_ == 1; }
    bool isZero() const { return numerator_ == 0; }
    bool isNegative() const { return numerator_ < 0; }

    std::optional<Rational> plus(const Rational& other) const;
    std::optional<Rational> minus(const Rational& other) const;
    std::optional<Rational> times(const Rational& other) const;
    // The caller makes sure that other is not zero.
    std::optional<Rational> dividedBy(const Rational& other) const;
    std::optional<Rational> negated() const;

    // "5", "-3/4", or the exact decimal ("5.125") when the value has one.
    std::string text() const;

    bool operator==(const Rational&) const = default;

private:
    // The one way to a result: parts each below 2^127 in size, brought to lowest terms.
    __extension__ static std::optional<Rational> reduce(__int128 numerator, __int128 denominator);

    std::int64_t numerator_ = 0;
    std::int64_t denominator_ = 1;
};

}  // namespace tolvane
