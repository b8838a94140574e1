#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ending_hold.h"
#include "base/run_time_error.h"

struct flock;

namespace tolvane {

class RecordDirectory;

class RecordLock;

// What a RecordLock on a file is for: one read-modify-write (Change), or reading
// records that no one may be half way through writing (Read).
enum class LockKind { Change, Read };

// How the locks on a file wait for another program's lock.
struct LockWaiting {
    // Past it the file counts as held for good, and the lock fails.
    std::chrono::milliseconds deadline = std::chrono::seconds(10);
    // The system's lock call, fcntl when empty; a test stands in for it.
    std::function<int(int fd, int command, struct ::flock* request)> call;
};

// Consecutive fixed-width text fields laid over a record buffer.
class FieldLayout {
public:
    FieldLayout() = default;
    FieldLayout(std::initializer_list<int> widths);
    explicit FieldLayout(std::vector<int> widths);

    int count() const { return int(widths_.size()); }
    int width(int field) const { return widths_.at(field - 1); }   // fields count from 1
    int offset(int field) const { return offsets_.at(field - 1); }
    int total() const;
    // Puts text in a field of a record this long: cut to the field, padded with blanks.
    void put(std::string& record, int field, std::string_view text) const;

private:
    std::vector<int> widths_;
    std::vector<int> offsets_;
};

// A file of fixed-length records addressed by record number, read and written
// through one record buffer. Failures raise RunTimeError; the error's address is
// the place that called the failing operation.
//
// A class's directory may hold anything another user put there, so a name is only
// ever opened as a regular file of one link in the file's directory: a symbolic link,
// FIFO, device or directory in its place is refused, and a missing file is made new.
//
// Every write is whole or not at all: one transfer, held against the program's ending
// (EndingHold) until it is done, and a write that fails (a full disk, the file-size
// limit) takes the file back to its length before it.
class RecordFile {
public:
    // Names are looked up in the current directory, or in `directory`, which must
    // outlive the file.
    RecordFile() = default;
    explicit RecordFile(const RecordDirectory& directory) : directory_(&directory) {}
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    static constexpr int MaxRecordLength = 32767;

    // What an open does when there is no file of that name.
    enum class WhenMissing { Create, Refuse };
    // ReadWrite falls back to reading alone where writing is refused.
    enum class Access { ReadWrite, ReadOnly };

    // False only when the file is missing and the open refuses to create it; the
    // file is then left closed.
    bool open(const std::string& name, int recordLength, FieldLayout layout,
              WhenMissing missing = WhenMissing::Create, Access access = Access::ReadWrite,
              SourcePlace where = SourcePlace::here());
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // The kind of the RecordLock that holds this open, if one does.
    std::optional<LockKind> heldLock() const;
    // Kept through opens and closes, as a setting of the slot.
    void setLockWaiting(LockWaiting waiting) { lockWaiting_ = std::move(waiting); }
    const LockWaiting& lockWaiting() const { return lockWaiting_; }
    // What holds the program's ending off while a write is under way; kept through
    // opens and closes, as a setting of the slot. Null: nothing is held off.
    void setEndingHold(EndingHold* hold) { endingHold_ = hold; }
    EndingHold* endingHold() const { return endingHold_; }

    long long byteCount(SourcePlace where = SourcePlace::here()) const;
    float recordCount(SourcePlace where = SourcePlace::here()) const;
    void readRecord(std::int32_t number,
                    SourcePlace where = SourcePlace::here());
    // Records first to first + count - 1 into the caller's block, each as readRecord
    // would give it (what lies past the end of the file reads as zero bytes), in as few
    // transfers as the system allows. The record buffer keeps its record.
    void readRecords(std::int32_t first, std::int32_t count, std::string& block,
                     SourcePlace where = SourcePlace::here());
    void writeRecord(std::int32_t number,
                     SourcePlace where = SourcePlace::here());
    // The whole records of `block` as records first, first + 1, ... in one transfer.
    void writeRecords(std::int32_t first, std::string_view block,
                      SourcePlace where = SourcePlace::here());
    // Writes the buffer in place from its first to its last byte that differs from
    // `before` (record `number` as it was read under the lock that is still held), in
    // one transfer; the bytes between go back as they were read. False when none differ.
    bool writeChanges(std::int32_t number, std::string_view before,
                      SourcePlace where = SourcePlace::here());
    // The same over a block of whole records from `first`: `after` in place of `before`.
    bool writeChanges(std::int32_t first, std::string_view before, std::string_view after,
                      SourcePlace where = SourcePlace::here());

    // Whether the open file still has its name: false once it was removed, as
    // removeIfUnwritten does, while this open waited for its lock.
    bool stillNamed(SourcePlace where = SourcePlace::here()) const;
    // Removes the file again when this open made it and it is still empty, so that a
    // first write that failed leaves the directory as the open found it; only while the
    // name is this file. The file stays open. True when it was removed.
    bool removeIfUnwritten(SourcePlace where = SourcePlace::here());

    std::string fieldText(int field) const;
    // The field's bytes in place: they follow the buffer until the next open or close.
    std::string_view fieldView(int field) const;
    void setField(int field, std::string_view text);
    const std::string& buffer() const { return buffer_; }

private:
    friend class RecordLock;

    long long offsetOf(std::int32_t number, SourcePlace where) const;
    void readAt(char* into, std::size_t size, long long offset, SourcePlace where) const;
    [[noreturn]] void failTransfer(int error, SourcePlace where) const;
    void transfer(long long offset, const char* bytes, std::size_t length, SourcePlace where);

    int openChecked(const std::string& name, WhenMissing missing, Access access, bool& made, SourcePlace where);

    const RecordDirectory* directory_ = nullptr;  // null: the current directory
    int fd_ = -1;
    std::string name_;  // what failures name
    mutable const RecordLock* lock_ = nullptr;  // the lock that holds this open
    LockWaiting lockWaiting_;
    EndingHold* endingHold_ = nullptr;
    bool made_ = false;  // this open made the file
    int refusal_ = 0;  // why the open fell back from read-write access, 0 if it did not
    FieldLayout layout_;
    std::string buffer_;  // one record long; empty while no file is open
};

// A score field: a single's four bytes, then the two spaces that setField pads with.
constexpr int ScoreFieldWidth = 6;

std::string encodeSingle(float value);
float decodeSingle(std::string_view text);
// A record number made from a floating value: nearest whole number, halves to even.
std::int32_t recordNumberOf(double value);

}  // namespace tolvane
