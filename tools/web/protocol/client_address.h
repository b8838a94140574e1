#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/protocol/peer.h"

namespace tolvane {

// An IP address in its one written form (IPv4 dotted, IPv6 as inet_ntop writes it; an
// IPv4 address mapped into IPv6 as IPv4), from text that may carry brackets and a port
// (`[2001:db8::1]:443`, `192.0.2.1:80`); nothing for anything else.
std::optional<std::string> normalAddress(std::string_view text);

// What the limits count an address under: one machine (an IPv4 address, an IPv6 /64,
// which one household or phone is given) and its network (an IPv4 /24, an IPv6 /48).
// Text that is no address is its own machine and network.
struct AddressKeys {
    std::string host;
    std::string network;
};
AddressKeys addressKeys(std::string_view address);

// The client behind a trusted proxy, from the values of the request's `Forwarded` and
// `X-Forwarded-For` headers (each header's values in order): the nearest address, read
// from the right, that `trusted` does not name. Nothing when neither header names such
// an address, when an entry on the way is no address (`unknown`, an obfuscated name), or
// when both headers are there and name different clients (one of them is the client's
// own, which the proxy passed on); the connection's own address counts then.
std::optional<std::string> forwardedClient(const std::vector<std::string_view>& forwarded,
                                           const std::vector<std::string_view>& forwardedFor,
                                           const std::function<bool(const std::string&)>& trusted);

// The values of the headers a reverse proxy passes on, each header's values in order.
struct ForwardingHeaders {
    std::vector<std::string_view> forwarded;
    std::vector<std::string_view> forwardedFor;
    std::vector<std::string_view> forwardedProto;
};

// Who sent a request that came over a connection from `connection`. From a trusted
// proxy: the client `forwardedClient` names (or the proxy itself), reached over TLS when
// the proxy says the browser used `https` (`Forwarded: proto=` of the element the proxy
// wrote about its own client, or the last `X-Forwarded-Proto`; only `http` and `https`
// count, and two headers that differ count as neither). From any other address these
// headers are the client's own words and the connection is all there is.
Peer requestPeer(const Peer& connection, const ForwardingHeaders& headers,
                 const std::function<bool(const std::string&)>& trusted);

}  // namespace tolvane
