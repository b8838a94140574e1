#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "records/record_file.h"

namespace tolvane {

// The advisory lock that the game and the tools take on a record file around one
// read-modify-write, so copies playing at once from one directory lose nothing.
// It is held from construction to destruction and never across a key wait. Where the
// file system refuses locks, the work goes on unlocked, as a single game needs none.
//
// Nesting: a lock taken while this thread already holds one on the same file (the
// same open, or another open of the same file) adds nothing and ends nothing when
// the held one covers it: a read inside a read or a change, a change inside a change.
// A change inside a read could not be covered, and is a programming error: the
// constructor throws std::logic_error.
//
// A wait for another program's lock ends at the file's deadline (LockWaiting) with a
// RunTimeError that says the file stayed locked.
class RecordLock {
public:
    using Kind = LockKind;

    explicit RecordLock(const RecordFile& file, Kind kind = Kind::Change,
                        SourcePlace where = SourcePlace::here());
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    ~RecordLock();

    // Whether this lock took the file, rather than nesting in another or going on
    // unlocked.
    bool held() const { return file_ != nullptr; }
    Kind kind() const { return kind_; }

private:
    bool stillHolds() const;

    const RecordFile* file_ = nullptr;  // set only when this lock took the file
    Kind kind_;
    int fd_ = -1;
    bool perDescription_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Opens the file and takes its lock; opens it again when the file it locked was
// removed while the lock was awaited (a first write that failed takes away the empty
// file it made: RecordFile::removeIfUnwritten), so no change goes to a file that no
// name reaches. False when the file is missing and the open may not make it.
bool openLocked(RecordFile& file, std::optional<RecordLock>& lock, const std::string& name, int recordLength,
                const FieldLayout& layout, RecordFile::WhenMissing missing = RecordFile::WhenMissing::Create,
                LockKind kind = LockKind::Change, SourcePlace where = SourcePlace::here());

}  // namespace tolvane
