#pragma once

#include <string_view>

namespace tolvane {

// Where the game tells what it is doing, one line at a time, beside the screen: the
// class server reads it to follow each game. A line that cannot go at once is lost.
class EventSink {
public:
    virtual ~EventSink() = default;
    // One whole line, its "\n" included.
    virtual void send(std::string_view line) = 0;
};

}  // namespace tolvane
