#pragma once

#include <string>

#include "base/descriptor.h"

namespace tolvane {

// The companion program, opened to be started through its descriptor, so that what
// runs is the file that was checked. In a class's shared directory another child could
// have put a program there, so it is started only when it is a regular file (not
// reached through a symbolic link) that belongs to the player, to root or to the
// directory's owner, and that nobody else may write. Raises RunTimeError: "File not
// found" when it is missing, "Permission denied" when it is refused, with the reason.
class CompanionProgram {
public:
    explicit CompanionProgram(const std::string& path);
    CompanionProgram(const CompanionProgram&) = delete;
    CompanionProgram& operator=(const CompanionProgram&) = delete;
    ~CompanionProgram();

    // Replaces this process; returns only when the system refuses, with its errno.
    int start(char* const arguments[]);

private:
    Descriptor fd_;
};

}  // namespace tolvane
