/*
 * Checks how a client's address is read, grouped and believed, from a single address text up to a
 * whole request. The first table pins the normal form of an address and the two keys its
 * connections are counted under. The second gives the forwarding headers alone and expects the
 * client they name, and the third adds the connection's own address and TLS state. Each table is
 * run by one loop, and no row relies on the result of another.
 */
#include "web/protocol/client_address.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(ClientAddressTest, AddressesAreWrittenOneWayAndKeyedByMachineAndNetwork)
{
    const struct {
        const char* given;
        // An address loses its port, its brackets and an ::ffff: prefix before IPv4; IPv6 is put
        // in lower case with one run of zeros shortened. 2001:DB8:0:0:1::7 holds two runs of two
        // zero groups, and the first is the one shortened: 2001:db8::1:0:0:7.
        const char* normal;  // "" for none
        // An IPv4 machine is known by its full address, an IPv6 one by its first 64 bits, so
        // addresses that differ only in the lower half share a key.
        const char* host;
        // The wider group: /24 for IPv4, /48 for IPv6. A text that is no address stands unchanged
        // in both keys.
        const char* network;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7", "192.0.2.7", "192.0.2.0/24"},
        {"192.0.2.7:8080", "192.0.2.7", "192.0.2.7", "192.0.2.0/24"},
        {"::ffff:192.0.2.7", "192.0.2.7", "192.0.2.7", "192.0.2.0/24"},
        {"[2001:DB8:0:0:1::7]:443", "2001:db8::1:0:0:7", "2001:db8::/64", "2001:db8::/48"},
        {"2001:db8:aa:bb:1:2:3:4", "2001:db8:aa:bb:1:2:3:4", "2001:db8:aa:bb::/64", "2001:db8:aa::/48"},
        {"::1", "::1", "::/64", "::/48"},
        {"unknown", "", "unknown", "unknown"},
        {"_hidden", "", "_hidden", "_hidden"},
        {"192.0.2.7:port", "", "192.0.2.7:port", "192.0.2.7:port"},
        {"[2001:db8::1", "", "[2001:db8::1", "[2001:db8::1"},
        {"999.0.0.1", "", "999.0.0.1", "999.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalAddress(c.given).value_or(""), c.normal) << c.given;
        // Keys are asked for with the normal form where there is one. Otherwise the raw text goes
        // in, so that unreadable input is seen to get a key too.
        const AddressKeys keys = addressKeys(c.normal[0] != '\0' ? c.normal : c.given);
        EXPECT_EQ(keys.host, c.host) << c.given;
        EXPECT_EQ(keys.network, c.network) << c.given;
    }
}

TEST(ClientAddressTest, TheClientBehindTrustedProxiesIsTheNearestOtherAddress)
{
    const auto trusted = [](const std::string& address) { return address == "10.0.0.1" || address == "10.0.0.2"; };
    using Headers = std::vector<std::string_view>;
    const struct {
        Headers forwarded;
        Headers forwardedFor;
        const char* client;  // "" for none: the connection's own address counts
    } cases[] = {
        {{}, {"192.0.2.7"}, "192.0.2.7"},
        {{}, {"198.51.100.1, 192.0.2.7"}, "192.0.2.7"},  // what the client sent itself stands left
        {{}, {"198.51.100.1", "192.0.2.7, 10.0.0.2"}, "192.0.2.7"},  // through two proxies
        {{}, {" 192.0.2.7 "}, "192.0.2.7"},
        {{}, {"[2001:db8::7]:5000"}, "2001:db8::7"},
        {{}, {"10.0.0.2"}, ""},
        {{}, {"unknown"}, ""},
        {{}, {"192.0.2.7, unknown"}, ""},
        {{}, {""}, ""},
        {{"for=192.0.2.7"}, {}, "192.0.2.7"},
        {{"For=\"[2001:db8::7]:4711\";proto=https"}, {}, "2001:db8::7"},
        {{"for=198.51.100.1, for=192.0.2.7;by=10.0.0.1"}, {}, "192.0.2.7"},
        {{"for=192.0.2.7", "for=10.0.0.2"}, {}, "192.0.2.7"},
        {{"proto=https"}, {}, ""},
        {{"for=_hidden"}, {}, ""},
        {{"for=\"192.0.2.7, for=1.2.3.4\""}, {}, ""},  // a comma inside quotes splits nothing
        {{"for=\"192.0.2.7\\"}, {}, ""},  // a value that ends inside an escape
        {{"for=\"x\\\", for=192.0.2.7\""}, {}, ""},  // an escaped quote ends nothing
        {{"for=192.0.2.7"}, {"192.0.2.7"}, "192.0.2.7"},
        // The other header is what the client wrote: neither is believed.
        {{"for=198.51.100.1"}, {"192.0.2.7"}, ""},
    };
    for (const auto& c : cases) {
        // The rows have no names, so a failure prints the headers that were given.
        std::string shown;
        for (std::string_view h : c.forwarded) shown.append("Forwarded: ").append(h).append(" ");
        for (std::string_view h : c.forwardedFor) shown.append("X-Forwarded-For: ").append(h).append(" ");
        EXPECT_EQ(forwardedClient(c.forwarded, c.forwardedFor, trusted).value_or(""), c.client) << shown;
    }
}

TEST(ClientAddressTest, OnlyATrustedProxyNamesTheClientAndTheSchemeItUsed)
{
    const auto trusted = [](const std::string& address) { return address == "10.0.0.1" || address == "10.0.0.2"; };
    using Headers = std::vector<std::string_view>;
    const struct {
        const char* connection;
        // Stands unless a trusted proxy names http or https. With true here, "http" gives false,
        // while "ftp" leaves true.
        bool connectionTls;
        Headers forwarded;
        Headers forwardedFor;
        // This list carries no addresses to search by, so its last value counts, across lines too:
        // "https" followed by a line "http" gives http.
        Headers forwardedProto;
        const char* address;
        bool tls;
    } cases[] = {
        // From a trusted proxy.
        {"10.0.0.1", false, {}, {"192.0.2.7"}, {"https"}, "192.0.2.7", true},
        {"10.0.0.1", false, {}, {}, {"https"}, "10.0.0.1", true},
        {"10.0.0.1", true, {}, {}, {"http"}, "10.0.0.1", false},
        {"10.0.0.1", false, {}, {}, {"HTTPS"}, "10.0.0.1", true},
        {"10.0.0.1", false, {}, {}, {" https "}, "10.0.0.1", true},
        {"10.0.0.1", false, {}, {}, {"wss"}, "10.0.0.1", false},  // only http and https count
        {"10.0.0.1", true, {}, {}, {"ftp"}, "10.0.0.1", true},
        {"10.0.0.1", false, {}, {}, {""}, "10.0.0.1", false},
        {"10.0.0.1", false, {}, {}, {"http, https"}, "10.0.0.1", true},  // the nearest proxy's is last
        {"10.0.0.1", false, {}, {}, {"https", "http"}, "10.0.0.1", false},
        {"10.0.0.1", false, {"for=192.0.2.7;proto=https"}, {}, {}, "192.0.2.7", true},
        {"10.0.0.1", false, {"for=192.0.2.7;Proto=\"HTTPS\""}, {}, {}, "192.0.2.7", true},
        {"10.0.0.1", false, {"for=192.0.2.7"}, {}, {}, "192.0.2.7", false},
        {"10.0.0.1", false, {"for=192.0.2.7;proto=gopher"}, {}, {}, "192.0.2.7", false},
        // Through two proxies: the outer one saw the browser's scheme; what the client
        // wrote itself stands left and counts for nothing.
        {"10.0.0.1", false, {"for=192.0.2.7;proto=https, for=10.0.0.2;proto=http"}, {}, {}, "192.0.2.7", true},
        {"10.0.0.1", false, {"for=198.51.100.1;proto=http, for=192.0.2.7;proto=https"}, {}, {}, "192.0.2.7", true},
        {"10.0.0.1", false, {"for=198.51.100.1;proto=https, for=192.0.2.7"}, {}, {}, "192.0.2.7", false},
        {"10.0.0.1", false, {"for=unknown;proto=https"}, {}, {}, "10.0.0.1", true},
        {"10.0.0.1", false, {"for=10.0.0.2;proto=https"}, {}, {}, "10.0.0.1", true},
        // Both headers: when they agree they count, when they differ neither does.
        {"10.0.0.1", false, {"proto=https"}, {}, {"https"}, "10.0.0.1", true},
        {"10.0.0.1", false, {"proto=https"}, {}, {"http"}, "10.0.0.1", false},
        {"10.0.0.1", true, {"proto=http"}, {}, {"https"}, "10.0.0.1", true},
        {"10.0.0.1", false, {"proto=https"}, {}, {"ftp"}, "10.0.0.1", true},
        // From anyone else the headers are the client's own words.
        {"192.0.2.7", false, {}, {"198.51.100.1"}, {"https"}, "192.0.2.7", false},
        {"192.0.2.7", true, {}, {}, {"http"}, "192.0.2.7", true},
        {"192.0.2.7", false, {"for=198.51.100.1;proto=https"}, {}, {}, "192.0.2.7", false},
        {"192.0.2.7", true, {"for=198.51.100.1;proto=http"}, {}, {}, "192.0.2.7", true},
    };
    for (const auto& c : cases) {
        std::string shown = std::string(c.connection) + (c.connectionTls ? " over TLS: " : ": ");
        for (std::string_view h : c.forwarded) shown.append("Forwarded: ").append(h).append(" ");
        for (std::string_view h : c.forwardedFor) shown.append("X-Forwarded-For: ").append(h).append(" ");
        for (std::string_view h : c.forwardedProto) shown.append("X-Forwarded-Proto: ").append(h).append(" ");
        const Peer peer = requestPeer(Peer{c.connection, c.connectionTls},
                                      ForwardingHeaders{c.forwarded, c.forwardedFor, c.forwardedProto}, trusted);
        EXPECT_EQ(peer.address, c.address) << shown;
        EXPECT_EQ(peer.tls, c.tls) << shown;
    }
}

}  // namespace
}  // namespace tolvane
