#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "common/play_directory.h"
#include "web/state/class_code.h"

namespace tolvane {

// State that cannot be used: the message is one line naming the path and the reason.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's own state, kept in one directory of its own (mode 0700): each class's
// code and the hash of its teacher's password, in the file "state" (mode 0600). Every
// change is a whole new file put in place by rename, under an exclusive lock on the
// file "lock", so the server and a `code` or `password` command never lose each
// other's change. Each call reads the file afresh: a new code or password takes
// effect at once in a running server.
class ServerState {
public:
    // $XDG_STATE_HOME/tolvane-web, else ~/.local/state/tolvane-web; empty when not even
    // a home directory is known.
    static std::filesystem::path defaultDirectory();
    static std::filesystem::path defaultDirectory(const EnvironmentLookup& environment);

    // Makes the directory (and its parents) when missing and reads the state once, so
    // that state which cannot be used is found at start. Throws StateError.
    explicit ServerState(std::filesystem::path directory);
    ~ServerState();
    ServerState(const ServerState&) = delete;
    ServerState& operator=(const ServerState&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // The class's code, made and kept the first time it is asked for.
    ClassCode codeOf(const std::string& cls);
    // Replaces the class's code with a new one.
    ClassCode newCode(const std::string& cls);
    // Keeps the hash of the teacher's password; an empty password is refused (StateError).
    void setPassword(const std::string& cls, std::string_view password);
    bool hasPassword(const std::string& cls) const;
    // False when the class has no password.
    bool checkPassword(const std::string& cls, std::string_view password) const;

private:
    struct Entries;
    Entries read() const;
    void write(const Entries& entries) const;
    class ChangeLock;

    std::filesystem::path directory_;
    Descriptor fd_;  // the directory, which every file is opened relative to
};

}  // namespace tolvane
