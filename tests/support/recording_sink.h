#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/event_sink.h"

namespace tolvane::testing {

// Keeps every event line the game sends, without its "\n".
class RecordingSink final : public EventSink {
public:
    void send(std::string_view line) override
    {
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        lines.emplace_back(line);
    }

    std::vector<std::string> lines;
};

}  // namespace tolvane::testing
