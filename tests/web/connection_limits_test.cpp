/*
 * Checks the counts that decide whether a connection or a TLS handshake may start. Each test
 * builds its own limits with small caps, fills them through admit or startHandshake, and frees
 * places through release or endHandshake with the same keys. Refusals are reached one at a time,
 * so that a given answer can come from one cap only. The last test watches what release returns
 * while many connections close.
 */
#include "web/state/connection_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // Four for one address, twenty for the server, and so ten for one network.
    ConnectionLimits limits(ConnectionCaps{4, 20});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(limits.admit(host(0, 1), false), Admission::Admitted);
    EXPECT_EQ(limits.admit(host(0, 1), false), Admission::HostFull);
    // A network holds at most half the server, however many addresses it has.
    for (int k = 2; k < 4; ++k)
        for (int c = 0; c < 4; ++c) limits.admit(host(0, k), false);
    // Twelve were tried from three addresses, but the last two met the network's cap of ten.
    EXPECT_EQ(limits.open(), 10);
    // This address holds nothing yet, so only its network can be what refuses it.
    EXPECT_EQ(limits.admit(host(0, 9), false), Admission::NetworkFull);
    for (int n = 1; n < 3; ++n)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(limits.admit(host(n, 1), false), Admission::Admitted);
    // Eighteen are open here, ten and twice four; these two bring the server to twenty.
    EXPECT_EQ(limits.admit(host(3, 1), false), Admission::Admitted);
    EXPECT_EQ(limits.admit(host(3, 1), false), Admission::Admitted);
    EXPECT_EQ(limits.admit(host(4, 1), false), Admission::ServerFull);
    // A closed one makes room for its address again.
    limits.release(host(0, 1), false);
    EXPECT_EQ(limits.fromHost("10.0.0.1"), 3);
    EXPECT_EQ(limits.admit(host(0, 1), false), Admission::Admitted);
}

TEST(ConnectionLimitsTest, AFullServerGivesANewcomerThePlaceOfTheNetworkThatHoldsMost)
{
    // Half of eight is four, so two networks at their cap fill the server.
    ConnectionLimits limits(ConnectionCaps{64, 8});
    for (int k = 0; k < 4; ++k) {
        limits.admit(host(1, k), false);
        limits.admit(host(2, k), false);
    }
    EXPECT_EQ(limits.admit(host(0, 1), false), Admission::ServerFull);
    // Both networks hold four and the newcomer's holds none; the tie may fall either way.
    const std::optional<std::string> fullest = limits.fullestAbove(host(0, 1));
    ASSERT_TRUE(fullest.has_value());
    EXPECT_TRUE(*fullest == "10.0.1.0/24" || *fullest == "10.0.2.0/24") << *fullest;
    // Counts the newcomer although admit has just refused it.
    limits.admitInPlace(host(0, 1));
    EXPECT_EQ(limits.fromHost("10.0.0.1"), 1);
    // A network that holds as many as the fullest takes no one's place.
    EXPECT_FALSE(limits.fullestAbove(host(1, 9)).has_value());
}

TEST(ConnectionLimitsTest, ATrustedProxyIsHeldOnlyByTheServersCap)
{
    // Ten from one address pass both the address's cap of two and the network's five; the eleventh
    // meets the server's ten.
    ConnectionLimits limits(ConnectionCaps{2, 10});
    for (int k = 0; k < 10; ++k) EXPECT_EQ(limits.admit(host(0, 1), true), Admission::Admitted) << k;
    EXPECT_EQ(limits.admit(host(0, 1), true), Admission::ServerFull);
    EXPECT_EQ(limits.fromHost("10.0.0.1"), 0);
}

TEST(ConnectionLimitsTest, TlsHandshakesUnderWayAreLimitedInAllAndPerNetwork)
{
    // The last two numbers are the handshakes under way: six in all, four for one network.
    ConnectionLimits limits(ConnectionCaps{64, 2000, 6, 4});
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(limits.startHandshake(host(0, k))) << k;
    EXPECT_FALSE(limits.startHandshake(host(0, 9))) << "the network has its handshakes";
    EXPECT_TRUE(limits.startHandshake(host(1, 1)));
    EXPECT_TRUE(limits.startHandshake(host(2, 1)));
    EXPECT_FALSE(limits.startHandshake(host(3, 1))) << "the server has its handshakes";
    // Leaves five in all and three in the network. Had the two refused starts been counted, there
    // would still be no room.
    limits.endHandshake(host(0, 0));
    EXPECT_TRUE(limits.startHandshake(host(0, 9))) << "an ended one makes room";
    EXPECT_FALSE(limits.startHandshake(host(3, 1)));
}

TEST(ConnectionLimitsTest, AFloodIsOverWhenItsConnectionsFallToAQuarter)
{
    ConnectionLimits limits(ConnectionCaps{1000, 2000});
    // Two networks of 200 addresses, each well under its cap of 1000.
    for (int k = 0; k < 400; ++k) limits.admit(host(k / 200, k % 200), false);
    // The open count at each release that returned true. Nothing is reported at 25, a quarter of
    // the first mark.
    std::vector<int> trimmedAt;
    for (int k = 0; k < 400; ++k)
        if (limits.release(host(k / 200, k % 200), false)) trimmedAt.push_back(limits.open());
    // At a quarter of the peak, and once few are left.
    EXPECT_EQ(trimmedAt, (std::vector<int>{100, 16}));
    // A few connections coming and going are no flood.
    ConnectionLimits quiet;
    for (int k = 0; k < 40; ++k) quiet.admit(host(0, k), false);
    bool over = false;
    // release stands before the || so that it runs each time; the other way round, the first true
    // would stop the closing.
    for (int k = 0; k < 40; ++k) over = quiet.release(host(0, k), false) || over;
    EXPECT_FALSE(over);
}

}  // namespace
}  // namespace tolvane
