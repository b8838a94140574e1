#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
    // What gives a class's sessions their right: its code and its password's hash.
    struct ClassKeys {
        std::string code;
        std::string passwordHash;
        bool operator==(const ClassKeys&) const = default;
    };
    // What tells one state file from the next: each change puts a new file in place.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec changed{};
        bool operator==(const FileStamp& other) const
        {
            return device == other.device && inode == other.inode && size == other.size &&
                   changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
        }
    };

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
    // Each named class's keys, read only when the file is another than `seen` (a stat
    // otherwise), which then becomes the file read. Throws StateError.
    std::optional<std::vector<ClassKeys>> keysIfChanged(const std::vector<std::string>& classes,
                                                         FileStamp& seen) const;

private:
    struct Entries;
    Entries read() const;
    void write(const Entries& entries) const;
    class ChangeLock;

    std::filesystem::path directory_;
    Descriptor fd_;  // the directory, which every file is opened relative to
};

}  // namespace tolvane
