#pragma once

#include <string>

namespace tolvane {

// The directory that record files are looked up in, held open from the start: every
// name is then found in this one directory, whatever its path comes to mean meanwhile.
class RecordDirectory {
public:
    explicit RecordDirectory(const std::string& path = ".");
    RecordDirectory(const RecordDirectory&) = delete;
    RecordDirectory& operator=(const RecordDirectory&) = delete;
    ~RecordDirectory();

    // -1 when the directory could not be opened; error() then says why.
    int fd() const { return fd_; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace tolvane
