#pragma once

#include <memory>

namespace boost::asio {
class thread_pool;
}

namespace tolvane {

class GameTable;
class Router;

// The connections open now. Each connection holds the count, not the listener, so one
// dropped with the event loop after the listener has gone still has it.
struct ConnectionCount {
    static constexpr int Most = 2000;
    int open = 0;
    bool full() const { return open >= Most; }

    // The teacher's answers given to the workers and not yet back, counted on the loop:
    // past so many, one is refused at once rather than queued without bound.
    static constexpr int MostSlowWork = 32;
    int slowWork = 0;
};

// A connection's place in the count, for as long as the connection lasts.
class CountedConnection {
public:
    explicit CountedConnection(std::shared_ptr<ConnectionCount> count) : count_(std::move(count)) { ++count_->open; }
    ~CountedConnection() { --count_->open; }
    CountedConnection(const CountedConnection&) = delete;
    CountedConnection& operator=(const CountedConnection&) = delete;

private:
    std::shared_ptr<ConnectionCount> count_;
};

// What a connection works with: the pages' answers, the games, the workers for slow
// answers and the count. The first three outlive every handler the event loop runs.
struct ConnectionParts {
    Router& router;
    GameTable& games;
    boost::asio::thread_pool& workers;
    std::shared_ptr<ConnectionCount> count;
};

}  // namespace tolvane
