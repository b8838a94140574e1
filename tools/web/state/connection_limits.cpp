/*
 * Keeps running counts of open connections and handshakes, in the whole server and by address or
 * network key. Each admission must be paired with one `release` given the same `where` and
 * `proxy`, and each handshake that was let start with one `endHandshake`, or the counts drift.
 */
#include "web/state/connection_limits.h"

#include <algorithm>

namespace tolvane {

namespace {

// A flood big enough that what it left in memory is worth giving back.
constexpr int FloodPeak = 256;

}  // namespace

ConnectionLimits::Admission ConnectionLimits::admit(const AddressKeys& where, bool proxy)
{
    if (open_ >= caps_.inAll) return Admission::ServerFull;
    if (!proxy) {
        const auto host = hosts_.find(where.host);
        if (host != hosts_.end() && host->second >= caps_.perHost) return Admission::HostFull;
        const auto network = networks_.find(where.network);
        // With 2000 in all a network may hold 1000; the lower bound of 1 keeps a total of 1 from
        // shutting out every network.
        if (network != networks_.end() && network->second >= std::max(caps_.inAll / 2, 1))
            return Admission::NetworkFull;
        ++hosts_[where.host];
        ++networks_[where.network];
    }
    ++open_;
    peak_ = std::max(peak_, open_);
    return Admission::Admitted;
}

std::optional<std::string> ConnectionLimits::fullestAbove(const AddressKeys& newcomer) const
{
    const auto own = networks_.find(newcomer.network);
    const int held = own == networks_.end() ? 0 : own->second;
    const std::pair<const std::string, int>* fullest = nullptr;
    for (const auto& network : networks_)
        if (fullest == nullptr || network.second > fullest->second) fullest = &network;
    // A newcomer's network holding 0 needs another with at least 2, one holding 3 needs 8.
    if (fullest == nullptr || fullest->second <= 2 * held + 1) return std::nullopt;
    return fullest->first;
}

// No cap is asked: the connection giving up its place may still be counted, so the total can pass
// the cap until that one is released.
void ConnectionLimits::admitInPlace(const AddressKeys& where)
{
    ++hosts_[where.host];
    ++networks_[where.network];
    ++open_;
}

void ConnectionLimits::drop(std::unordered_map<std::string, int>& counts, const std::string& key)
{
    const auto found = counts.find(key);
    if (found == counts.end()) return;
    // Keys that reach zero are erased, so the maps hold no networks or addresses that have left.
    if (--found->second <= 0) counts.erase(found);
}

bool ConnectionLimits::release(const AddressKeys& where, bool proxy)
{
    if (!proxy) {
        drop(hosts_, where.host);
        drop(networks_, where.network);
    }
    --open_;
    // After a peak of 400 this is true at 100 open, and the peak starts again from there; with no
    // new arrivals the second test is then true at 16.
    if (peak_ >= FloodPeak && open_ <= peak_ / 4) {
        peak_ = open_;
        floodTrimmed_ = true;
        return true;
    }
    if (floodTrimmed_ && open_ <= FloodPeak / 16) {
        floodTrimmed_ = false;
        peak_ = open_;
        return true;
    }
    return false;
}

bool ConnectionLimits::startHandshake(const AddressKeys& where)
{
    if (handshaking_ >= caps_.handshakes) return false;
    int& network = networkHandshakes_[where.network];
    if (network >= caps_.networkHandshakes) return false;
    ++network;
    ++handshaking_;
    return true;
}

void ConnectionLimits::endHandshake(const AddressKeys& where)
{
    drop(networkHandshakes_, where.network);
    --handshaking_;
}

int ConnectionLimits::fromHost(const std::string& host) const
{
    const auto found = hosts_.find(host);
    return found == hosts_.end() ? 0 : found->second;
}

}  // namespace tolvane
