/*
 * Keeps fractions exact by forming each raw result in 128 bits and passing it through reduce, the
 * step that settles sign, lowest terms and range. Parts are at most 2^63 in size, so a
 * cross-multiplied sum of two products stays below 2^127. Because reduce leaves one form per
 * value, text can work from the stored parts alone.
 */
#include "sources/rational.h"

#include <limits>

namespace tolvane {

namespace {

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 WideMagnitude;

// Negating as unsigned gives the right size even for the lowest 128-bit value, which has no signed
// opposite.
WideMagnitude magnitude(Wide v) { return v < 0 ? WideMagnitude(0) - WideMagnitude(v) : WideMagnitude(v); }

WideMagnitude gcd(WideMagnitude a, WideMagnitude b)
{
    while (b != 0) {
        WideMagnitude r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool fits(Wide v)
{
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

std::string digitsOf(WideMagnitude v)
{
    std::string out;
    // The body runs once before the test, so 0 gives "0" and not an empty string.
    do {
        out.insert(out.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    return out;
}

}  // namespace

std::optional<Rational> Rational::reduce(Wide numerator, Wide denominator)
{
    if (denominator == 0) return std::nullopt;
    // The sign moves to the numerator: 6/-4 becomes -6/4, then -3/2.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // A zero numerator makes g the denominator, so 0/7 becomes 0/1 and equals every other zero.
    WideMagnitude g = gcd(magnitude(numerator), magnitude(denominator));
    if (g > 1) {
        numerator /= Wide(g);
        denominator /= Wide(g);
    }
    // Tested after the division, so a large raw product passes when its lowest terms fit.
    if (!fits(numerator) || !fits(denominator)) return std::nullopt;
    Rational r;
    r.numerator_ = std::int64_t(numerator);
    r.denominator_ = std::int64_t(denominator);
    return r;
}

std::optional<Rational> Rational::of(std::int64_t numerator, std::int64_t denominator)
{
    return reduce(numerator, denominator);
}

std::optional<Rational> Rational::plus(const Rational& other) const
{
    return reduce(Wide(numerator_) * other.denominator_ + Wide(other.numerator_) * denominator_,
                  Wide(denominator_) * other.denominator_);
}

std::optional<Rational> Rational::minus(const Rational& other) const
{
    return reduce(Wide(numerator_) * other.denominator_ - Wide(other.numerator_) * denominator_,
                  Wide(denominator_) * other.denominator_);
}

std::optional<Rational> Rational::times(const Rational& other) const
{
    return reduce(Wide(numerator_) * other.numerator_, Wide(denominator_) * other.denominator_);
}

std::optional<Rational> Rational::dividedBy(const Rational& other) const
{
    if (other.numerator_ == 0) return std::nullopt;
    return reduce(Wide(numerator_) * other.denominator_, Wide(denominator_) * other.numerator_);
}

std::optional<Rational> Rational::negated() const
{
    // Widened first, since the lowest 64-bit value has no 64-bit opposite; reduce then gives
    // nothing.
    return reduce(-Wide(numerator_), denominator_);
}

std::string Rational::text() const
{
    std::string sign = numerator_ < 0 ? "-" : "";
    WideMagnitude n = magnitude(numerator_);
    WideMagnitude d = WideMagnitude(denominator_);
    if (d == 1) return sign + digitsOf(n);
    // A denominator made only of 2s and 5s has a finite decimal.
    WideMagnitude rest = d;
    int twos = 0, fives = 0;
    while (rest % 2 == 0) { rest /= 2; ++twos; }
    while (rest % 5 == 0) { rest /= 5; ++fives; }
    int places = twos > fives ? twos : fives;
    if (rest != 1 || places > 18) return sign + digitsOf(n) + "/" + digitsOf(d);
    WideMagnitude scale = 1;
    for (int k = 0; k < places; ++k) scale *= 10;
    // For 41/8, places is 3 and scale 1000, so 41 * 125 = 5125 splits into "5" and "125".
    WideMagnitude scaled = n * (scale / d);  // below 2^63 * 10^18, inside 128 bits
    std::string fraction = digitsOf(scaled % scale);
    // Restores leading zeros: 1/20 scales to 5 with two places, so "5" becomes "05" and the text
    // "0.05".
    fraction.insert(fraction.begin(), std::size_t(places) - fraction.size(), '0');
    return sign + digitsOf(scaled / scale) + "." + fraction;
}

}  // namespace tolvane
