#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane {

// A new file that takes its name only once it is whole and on the disk, so a failure
// part of the way never leaves a half-written file under that name. It is written
// under a temporary name in the target's own directory, made afresh (O_EXCL,
// O_NOFOLLOW: never another's file or a link in its place) and written only through
// its descriptor; place() syncs it, renames it into place and syncs the directory.
// Unless placed, the temporary file goes with the object.
//
// Failures raise RunTimeError, whose cause names the target and the system's errno.
class PendingFile {
public:
    // The file gets exactly `mode`, whatever the umask.
    PendingFile(std::filesystem::path target, mode_t mode);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // All of the bytes, at the end of what is written so far.
    void write(std::string_view bytes);

    enum class Placing {
        Replace,       // a file of the target's name is replaced
        NeverReplace,  // one that is there (or comes meanwhile) stays, and this one goes
    };
    // False when NeverReplace found a file there: nothing was changed.
    bool place(Placing placing);

private:
    void discard();
    [[noreturn]] void fail(int error);

    std::filesystem::path target_;
    std::string name_;       // the target's own name in its directory
    std::string temporary_;  // empty once placed or removed
    int directory_ = -1;
    int fd_ = -1;
};

}  // namespace tolvane
