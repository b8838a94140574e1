#pragma once

#include "records/record_file.h"

namespace tolvane {

// The advisory lock that the game and the tools take on a record file around one
// read-modify-write, so copies playing at once from one directory lose nothing.
// It is held from construction to destruction and never across a key wait. Where the
// file system refuses locks, the work goes on unlocked, as a single game needs none.
// A lock taken while another already holds the same file adds nothing and ends
// nothing, so a tool may hold one around a store's change that takes its own.
class RecordLock {
public:
    enum class Kind { Change, Read };

    explicit RecordLock(const RecordFile& file, Kind kind = Kind::Change);
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    ~RecordLock();

    bool held() const { return file_ != nullptr; }

private:
    const RecordFile* file_ = nullptr;  // set only when this lock took the file
    int fd_ = -1;
    bool perDescription_ = false;
};

}  // namespace tolvane
