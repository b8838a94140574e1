#pragma once

#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "web/net/idle_connections.h"
#include "web/protocol/client_address.h"
#include "web/state/connection_limits.h"

namespace boost::asio {
class thread_pool;
}

namespace tolvane {

class EventLog;
class GameTable;
class Router;

// The teacher's answers given to the workers and not yet back, counted on the loop:
// past so many, one is refused at once rather than queued without bound.
struct ConnectionCount {
    static constexpr int MostSlowWork = 32;
    int slowWork = 0;
};

// A connection's place in the limits, for as long as the connection lasts. Each
// connection holds the limits, not the listener, so one dropped with the event loop
// after the listener has gone still has them.
class CountedConnection {
public:
    CountedConnection(std::shared_ptr<ConnectionLimits> limits, AddressKeys where, bool proxy)
        : limits_(std::move(limits)), where_(std::move(where)), proxy_(proxy)
    {
    }
    ~CountedConnection()
    {
        endHandshake();
        // What a flood's buffers took goes back to the system once it is over.
        if (limits_->release(where_, proxy_)) ::malloc_trim(0);
    }
    CountedConnection(const CountedConnection&) = delete;
    CountedConnection& operator=(const CountedConnection&) = delete;

    // A TLS handshake's place, while the limits have one.
    bool startHandshake()
    {
        handshaking_ = limits_->startHandshake(where_);
        return handshaking_;
    }
    void endHandshake()
    {
        if (handshaking_) limits_->endHandshake(where_);
        handshaking_ = false;
    }
    const AddressKeys& where() const { return where_; }

private:
    std::shared_ptr<ConnectionLimits> limits_;
    AddressKeys where_;
    bool proxy_;
    bool handshaking_ = false;
};

// A connection's place, handed on from the HTTP connection to the game's WebSocket.
using ConnectionPlace = std::unique_ptr<CountedConnection>;

// How the connections keep time and whom they believe.
struct ConnectionRules {
    // The TLS handshake, and each request from the end of the one before (its header and
    // body, and the wait for it), must be over within this; a response being written
    // must move at least once within it.
    std::chrono::seconds requestTime{15};
    // Past this a connection takes no more requests (a WebSocket is not held to it).
    std::chrono::seconds life{std::chrono::minutes(10)};
    // The reverse proxies whose Forwarded and X-Forwarded-For are believed (normal addresses).
    std::vector<std::string> trustedProxies;

    bool trusted(const std::string& address) const
    {
        for (const std::string& proxy : trustedProxies)
            if (proxy == address) return true;
        return false;
    }
};

// What a connection works with: the pages' answers, the games, the workers for slow
// answers, the log, its rules, the slow work's count, the limits and the waiting
// connections. All but the last three outlive every handler the event loop runs.
struct ConnectionParts {
    Router& router;
    GameTable& games;
    boost::asio::thread_pool& workers;
    const EventLog& log;
    const ConnectionRules& rules;
    std::shared_ptr<ConnectionCount> count;
    std::shared_ptr<ConnectionLimits> limits;
    std::shared_ptr<IdleConnections> idle;
};

}  // namespace tolvane
