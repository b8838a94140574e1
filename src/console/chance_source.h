#pragma once

#include <cstdint>

namespace tolvane {

// The 24-bit linear congruential random source, reseeded from the clock.
class ChanceSource {
public:
    void reseed(double value);
    float next();
    std::uint32_t state() const { return x_; }

private:
    std::uint32_t x_ = 327680;
};

}  // namespace tolvane
