#include "web/state/connection_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using Admission = ConnectionLimits::Admission;

AddressKeys host(int network, int machine)
{
    const std::string net = "10.0." + std::to_string(network);
    return {net + "." + std::to_string(machine), net + ".0/24"};
}

TEST(ConnectionLimitsTest, OneAddressOneNetworkAndTheServerEachHaveTheirCap)
{
    ConnectionLimits limits(ConnectionCaps{4, 20});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(limits.admit(host(0, 1), false), Admission::Admitted);
    EXPECT_EQ(limits.admit(host(0, 1), false), Admission::HostFull);
    // A network holds at most half the server, however many addresses it has.
    for (int k = 2; k < 4; ++k)
        for (int c = 0; c < 4; ++c) limits.admit(host(0, k), false);
    EXPECT_EQ(limits.open(), 10);
    EXPECT_EQ(limits.admit(host(0, 9), false), Admission::NetworkFull);
    for (int n = 1; n < 3; ++n)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(limits.admit(host(n, 1), false), Admission::Admitted);
    EXPECT_EQ(limits.admit(host(3, 1), false), Admission::Admitted);
    EXPECT_EQ(limits.admit(host(3, 1), false), Admission::Admitted);
    EXPECT_EQ(limits.admit(host(4, 1), false), Admission::ServerFull);
    // A closed one makes room for its address again.
    limits.release(host(0, 1), false);
    EXPECT_EQ(limits.fromHost("10.0.0.1"), 3);
    EXPECT_EQ(limits.admit(host(0, 1), false), Admission::Admitted);
}

TEST(ConnectionLimitsTest, ATrustedProxyIsHeldOnlyByTheServersCap)
{
    ConnectionLimits limits(ConnectionCaps{2, 10});
    for (int k = 0; k < 10; ++k) EXPECT_EQ(limits.admit(host(0, 1), true), Admission::Admitted) << k;
    EXPECT_EQ(limits.admit(host(0, 1), true), Admission::ServerFull);
    EXPECT_EQ(limits.fromHost("10.0.0.1"), 0);
}

TEST(ConnectionLimitsTest, AFloodIsOverWhenItsConnectionsFallToAQuarter)
{
    ConnectionLimits limits(ConnectionCaps{1000, 2000});
    for (int k = 0; k < 400; ++k) limits.admit(host(k / 200, k % 200), false);
    int overAt = -1;
    for (int k = 0; k < 400; ++k)
        if (limits.release(host(k / 200, k % 200), false) && overAt < 0) overAt = limits.open();
    EXPECT_EQ(overAt, 100);
    // A few connections coming and going are no flood.
    ConnectionLimits quiet;
    for (int k = 0; k < 40; ++k) quiet.admit(host(0, k), false);
    bool over = false;
    for (int k = 0; k < 40; ++k) over = quiet.release(host(0, k), false) || over;
    EXPECT_FALSE(over);
}

}  // namespace
}  // namespace tolvane
