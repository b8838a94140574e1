/*
 * Steps a 24-bit state to give floats from 0 up to, but not including, 1, each exact since a float
 * holds 24 significant bits.
 */
#include "console/chance_source.h"

#include <bit>

namespace tolvane {

void ChanceSource::reseed(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto w3 = std::uint32_t(bits >> 48) & 0xFFFFu;
    const auto w2 = std::uint32_t(bits >> 32) & 0xFFFFu;
    // The low byte stays, so equal values can still start different sequences.
    x_ = (x_ & 0xFFu) | ((w2 ^ w3) << 8);
}

float ChanceSource::next()
{
    x_ = std::uint32_t((std::uint64_t(x_) * 16598013u + 12820163u) % 16777216u);
    return float(x_) / 16777216.0f;
}

}  // namespace tolvane
