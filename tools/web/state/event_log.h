#pragma once

#include <ostream>
#include <string_view>

namespace tolvane {

// The server's log: one line an event, with the class (when it is known) and the
// address it concerns. Written only from the event loop.
class EventLog {
public:
    explicit EventLog(std::ostream& out) : out_(out) {}

    void write(std::string_view className, std::string_view address, std::string_view what) const;

private:
    std::ostream& out_;
};

}  // namespace tolvane
