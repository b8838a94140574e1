#pragma once

#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "console/event_sink.h"

namespace tolvane {

// The events written to a descriptor the game was given, usually a pipe's writing end.
// Writes never wait and never end the game: a line that does not fit is dropped, and
// once the reader is gone (EPIPE, or any other failure) nothing more is written; the
// SIGPIPE such a write raises is taken back, so it neither kills the game nor stays
// pending. The descriptor is closed on exec, so a program taking over never gets it.
class EventPipe final : public EventSink {
public:
    // Why `fd` cannot carry events, or "" when it can: it must be open for writing,
    // and neither standard input, output or error nor a terminal.
    static std::string unusableBecause(int fd);

    // Takes `fd`, which unusableBecause has passed.
    explicit EventPipe(int fd);

    void send(std::string_view line) override;
    // False once a write failed for good; nothing is written after that.
    bool open() const { return fd_.isOpen(); }

private:
    // Sends what is left of a line that went only in part; true once none is left.
    bool flushRest();
    void shut();

    Descriptor fd_;
    std::string rest_;  // the end of a line that a socket took only in part
};

}  // namespace tolvane
