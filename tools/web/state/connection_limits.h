#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "web/protocol/client_address.h"

namespace tolvane {

struct ConnectionCaps {
    int perHost = 64;   // from one address (an IPv6 /64)
    int inAll = 2000;   // in the server; one network (a /24, a /48) may hold half of it
    // TLS handshakes under way, which each hold a TLS engine's buffers: in the server,
    // and from one network (a class starting its pages at once is well within it).
    int handshakes = 256;
    int networkHandshakes = 128;
};

// The connections open now, by address and network, so that no one address, nor one
// network however many addresses it has, fills the server. A trusted proxy carries many
// clients: only the whole server's cap holds it.
class ConnectionLimits {
public:
    enum class Admission { Admitted, HostFull, NetworkFull, ServerFull };

    explicit ConnectionLimits(ConnectionCaps caps = {}) : caps_(caps) {}

    // Counts the connection when it is admitted.
    Admission admit(const AddressKeys& where, bool proxy);
    // The server is full: the network that holds most, when it holds more than twice
    // the newcomer's, whose waiting connection may give the newcomer its place.
    std::optional<std::string> fullestAbove(const AddressKeys& newcomer) const;
    // Counts a newcomer given a place another connection is giving up.
    void admitInPlace(const AddressKeys& where);
    // The connection is closed. True when memory may be given back after a flood: the
    // connections fell to a quarter of a peak of many, and again once few are left.
    bool release(const AddressKeys& where, bool proxy);

    // A TLS handshake may start: counted when it may.
    bool startHandshake(const AddressKeys& where);
    void endHandshake(const AddressKeys& where);

    int open() const { return open_; }
    int fromHost(const std::string& host) const;

private:
    static void drop(std::unordered_map<std::string, int>& counts, const std::string& key);

    ConnectionCaps caps_;
    int open_ = 0;
    int peak_ = 0;
    bool floodTrimmed_ = false;
    int handshaking_ = 0;
    std::unordered_map<std::string, int> networkHandshakes_;
    std::unordered_map<std::string, int> hosts_;
    std::unordered_map<std::string, int> networks_;
};

}  // namespace tolvane
