#pragma once

#include <optional>
#include <string>
#include <vector>

#include "web/state/event_log.h"
#include "web/state/server_state.h"
#include "web/state/session_table.h"

namespace tolvane {

// Ends the sessions that a new code or a new teacher's password takes the right from,
// whoever made it: the teacher's page, or `code --new` and `password` beside the running
// server. A new code ends the class's children's sessions (one with a game keeps it to
// its end), a new password its teachers'. It only stats the state file until it changes.
class CredentialWatch {
public:
    CredentialWatch(const ServerState& state, SessionTable& children, SessionTable& teachers, const EventLog& log);

    // The classes by index, as the sessions name them.
    void setClasses(std::vector<std::string> names);
    // Looks at the state; ends what a change there calls for.
    void check();

private:
    const ServerState& state_;
    SessionTable& children_;
    SessionTable& teachers_;
    const EventLog& log_;
    std::vector<std::string> names_;
    std::vector<std::optional<ServerState::ClassKeys>> known_;  // as last read; none before
    ServerState::FileStamp seen_;
};

}  // namespace tolvane
