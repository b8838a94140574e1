#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

namespace tolvane {

// The connections waiting for a request (or for their TLS handshake), by network, each
// with the way to close it: when the server is full, a newcomer from a network that
// holds few takes the place of the longest waiting one of the network that holds most,
// so that an outsider of a few networks cannot keep the class out.
class IdleConnections {
public:
    using Closer = std::function<void()>;

    std::uint64_t add(const std::string& network, Closer close)
    {
        const std::uint64_t id = ++last_;
        idle_[network].emplace(id, std::move(close));
        return id;
    }
    void remove(const std::string& network, std::uint64_t id)
    {
        const auto found = idle_.find(network);
        if (found == idle_.end()) return;
        found->second.erase(id);
        if (found->second.empty()) idle_.erase(found);
    }
    // Closes the longest waiting connection of the network; false when it has none.
    bool closeOne(const std::string& network)
    {
        const auto found = idle_.find(network);
        if (found == idle_.end() || found->second.empty()) return false;
        Closer close = std::move(found->second.begin()->second);
        found->second.erase(found->second.begin());
        if (found->second.empty()) idle_.erase(found);
        if (close) close();
        return true;
    }

private:
    std::uint64_t last_ = 0;
    std::unordered_map<std::string, std::map<std::uint64_t, Closer>> idle_;
};

}  // namespace tolvane
