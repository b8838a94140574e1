#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "base/run_time_error.h"
#include "records/record_directory.h"
#include "records/record_lock.h"

namespace tolvane {

namespace {

enum class Stage { Open, Create, Transfer };

// A full directory shows as no room while the file is being made.
ErrorCode codeFor(int error, Stage stage)
{
    if (stage == Stage::Create && (error == ENOSPC || error == EDQUOT || error == EFBIG))
        return ErrorCode::TooManyFiles;
    return errorCodeFor(error);
}

// Refusals of an access mode, after which a weaker mode may still be granted.
bool refusesAccess(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

RunTimeError failure(ErrorCode code, const std::string& name, int systemError, SourcePlace where)
{
    return RunTimeError(code, FailureCause{name, systemError, {}}, where);
}

// What the name is instead of a regular file, or empty for one the open may use.
std::string misfitOf(const struct stat& status)
{
    switch (status.st_mode & S_IFMT) {
    case S_IFREG:
        return status.st_nlink == 1 ? std::string()
                                    : "not used: a file with more than one name (a hard link)";
    case S_IFIFO: return "not used: a FIFO, not a regular file";
    case S_IFCHR:
    case S_IFBLK: return "not used: a device, not a regular file";
    case S_IFSOCK: return "not used: a socket, not a regular file";
    default: return "not used: not a regular file";
    }
}

// Never through a symbolic link, and never waiting on a FIFO or a device.
int openAt(int directory, const std::string& name, int flags)
{
    int fd;
    do
        fd = ::openat(directory, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A file made new in a class's shared directory stays readable and writable for the
// group, whatever the maker's umask, so that the next child's game can use it.
void keepGroupAccess(int directory, const std::string& name, int fd, const struct stat& status)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct stat place {};
    if (::fstatat(directory, folder.c_str(), &place, 0) == 0 && (place.st_mode & S_IWGRP) != 0)
        ::fchmod(fd, (status.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

}  // namespace

FieldLayout::FieldLayout(std::initializer_list<int> widths) : FieldLayout(std::vector<int>(widths)) {}

FieldLayout::FieldLayout(std::vector<int> widths) : widths_(std::move(widths))
{
    int offset = 0;
    offsets_.reserve(widths_.size());
    for (int width : widths_) {
        offsets_.push_back(offset);
        offset += std::max(width, 0);
    }
}

int FieldLayout::total() const
{
    int sum = 0;
    for (int width : widths_)
        sum += width;
    return sum;
}

RecordFile::~RecordFile()
{
    close();
}

bool RecordFile::open(const std::string& name, int recordLength, FieldLayout layout,
                      WhenMissing missing, Access access, SourcePlace where)
{
    close();
    bool fits = recordLength >= 1 && recordLength <= MaxRecordLength && layout.total() <= recordLength;
    for (int field = 1; field <= layout.count(); ++field)
        fits = fits && layout.width(field) >= 0;
    if (!fits)
        throw failure(ErrorCode::IllegalFunctionCall, name, 0, where);

    bool made = false;
    const int fd = openChecked(name, missing, access, made, where);
    if (fd < 0)
        return false;

    try {
        buffer_.assign(std::size_t(recordLength), '\0');
        name_ = name;
    } catch (const std::bad_alloc&) {
        ::close(fd);
        throw failure(ErrorCode::OutOfMemory, name, ENOMEM, where);
    }
    fd_ = fd;
    made_ = made;
    layout_ = std::move(layout);
    return true;
}

// The descriptor of the name as a regular file, -1 when it is missing and may not be
// made; refusal_ is set when writing was refused, `made` when this open made the file.
int RecordFile::openChecked(const std::string& name, WhenMissing missing, Access access, bool& made,
                            SourcePlace where)
{
    const int directory = directory_ ? directory_->fd() : AT_FDCWD;
    if (directory_ && directory < 0)
        throw failure(codeFor(directory_->error(), Stage::Open), name, directory_->error(), where);

    const int wanted = access == Access::ReadOnly ? O_RDONLY : O_RDWR;
    Stage stage = Stage::Open;
    int fd = openAt(directory, name, wanted);
    // Only O_EXCL makes the file: a name that turns up meanwhile (a dangling link among
    // them) is opened as what it is, and refused when it is not a regular file.
    for (int tries = 0; fd < 0 && errno == ENOENT && tries < 3; ++tries) {
        if (missing == WhenMissing::Refuse)
            return -1;
        fd = openAt(directory, name, wanted | O_CREAT | O_EXCL);
        if (fd >= 0) {
            made = true;
        } else if (errno == EEXIST) {
            fd = openAt(directory, name, wanted);
        } else {
            stage = Stage::Create;
            break;
        }
    }
    refusal_ = 0;
    if (fd < 0 && wanted == O_RDWR && refusesAccess(errno)) {
        const int refusal = errno;
        fd = openAt(directory, name, O_RDONLY);
        if (fd < 0)
            errno = refusal;  // the read-write refusal says why the file is out of reach
        else
            refusal_ = refusal;
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw RunTimeError(ErrorCode::PathFileAccessError,
                               FailureCause{name, error, "not used: a symbolic link, not a regular file"}, where);
        throw failure(codeFor(error, stage), name, error, where);
    }

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw failure(codeFor(error, Stage::Open), name, error, where);
    }
    if (S_ISDIR(status.st_mode)) {  // what the system says when a directory is opened to be written
        ::close(fd);
        throw failure(codeFor(EISDIR, Stage::Open), name, EISDIR, where);
    }
    if (std::string misfit = misfitOf(status); !misfit.empty()) {
        ::close(fd);
        throw RunTimeError(ErrorCode::PathFileAccessError, FailureCause{name, 0, std::move(misfit)}, where);
    }
    if (made && access == Access::ReadWrite)
        keepGroupAccess(directory, name, fd, status);
    return fd;
}

void RecordFile::close()
{
    if (fd_ < 0)
        return;
    // Linux releases the descriptor even when close reports EINTR, so it is not retried.
    ::close(fd_);  // which also ends any lock on it
    fd_ = -1;
    lock_ = nullptr;
    name_.clear();
    made_ = false;
    refusal_ = 0;
    layout_ = FieldLayout();
    std::string().swap(buffer_);
}

std::optional<LockKind> RecordFile::heldLock() const
{
    if (!lock_)
        return std::nullopt;
    return lock_->kind();
}

long long RecordFile::byteCount(SourcePlace where) const
{
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        throw failure(codeFor(error, Stage::Open), name_, error, where);
    }
    return static_cast<long long>(status.st_size);
}

float RecordFile::recordCount(SourcePlace where) const
{
    return static_cast<float>(static_cast<double>(byteCount(where)) / static_cast<double>(buffer_.size()));
}

long long RecordFile::offsetOf(std::int32_t number, SourcePlace where) const
{
    const long long offset = (static_cast<long long>(number) - 1) * static_cast<long long>(buffer_.size());
    if (number < 1 || offset > std::numeric_limits<std::int32_t>::max())
        throw failure(ErrorCode::BadRecordNumber, name_, 0, where);
    return offset;
}

void RecordFile::readRecord(std::int32_t number, SourcePlace where)
{
    long long offset = offsetOf(number, where);
    if (!isOpen())
        throw RunTimeError(ErrorCode::PathFileAccessError, where);
    readAt(buffer_.data(), buffer_.size(), offset, where);
}

void RecordFile::readRecords(std::int32_t first, std::int32_t count, std::string& block, SourcePlace where)
{
    if (count < 1) {
        block.clear();
        return;
    }
    // Each record of the run has a number that readRecord would take.
    long long offset = offsetOf(first, where);
    long long last = static_cast<long long>(first) + count - 1;
    if (last > std::numeric_limits<std::int32_t>::max())
        throw failure(ErrorCode::BadRecordNumber, name_, 0, where);
    offsetOf(std::int32_t(last), where);
    if (!isOpen())
        throw RunTimeError(ErrorCode::PathFileAccessError, where);
    try {
        block.resize(std::size_t(count) * buffer_.size());
    } catch (const std::bad_alloc&) {
        throw failure(ErrorCode::OutOfMemory, name_, ENOMEM, where);
    }
    readAt(block.data(), block.size(), offset, where);
}

// A refused transfer; on a file that the open fell back to weaker access for, the
// refusal of the read-write open says why.
void RecordFile::failTransfer(int systemError, SourcePlace where) const
{
    const int error = systemError == EBADF && refusal_ != 0 ? refusal_ : systemError;
    throw failure(codeFor(error, Stage::Transfer), name_, error, where);
}

// Reads until the bytes are there or the file ends; what is missing at the end of the
// file reads as zero bytes.
void RecordFile::readAt(char* into, std::size_t size, long long offset, SourcePlace where) const
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd_, into + done, size - done, off_t(offset) + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failTransfer(errno, where);
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    std::fill(into + done, into + size, '\0');
}

void RecordFile::writeRecord(std::int32_t number, SourcePlace where)
{
    long long offset = offsetOf(number, where);
    if (!isOpen())
        throw RunTimeError(ErrorCode::PathFileAccessError, where);
    transfer(offset, buffer_.data(), buffer_.size(), where);
}

void RecordFile::writeRecords(std::int32_t first, std::string_view block, SourcePlace where)
{
    const long long records = static_cast<long long>(block.size() / std::max<std::size_t>(buffer_.size(), 1));
    long long offset = offsetOf(first, where);
    if (records > 0 && static_cast<long long>(first) + records - 1 > std::numeric_limits<std::int32_t>::max())
        throw failure(ErrorCode::BadRecordNumber, name_, 0, where);
    if (records > 0)
        offsetOf(std::int32_t(first + records - 1), where);
    if (!isOpen() || block.size() % buffer_.size() != 0)
        throw RunTimeError(ErrorCode::PathFileAccessError, where);
    transfer(offset, block.data(), block.size(), where);
}

bool RecordFile::writeChanges(std::int32_t number, std::string_view before, SourcePlace where)
{
    return writeChanges(number, before, buffer_, where);
}

bool RecordFile::writeChanges(std::int32_t first, std::string_view before, std::string_view after,
                              SourcePlace where)
{
    long long offset = offsetOf(first, where);
    if (!isOpen())
        throw RunTimeError(ErrorCode::PathFileAccessError, where);
    // A byte that `before` does not reach counts as changed.
    auto differs = [&](std::size_t at) { return at >= before.size() || after[at] != before[at]; };
    std::size_t from = 0;
    while (from < after.size() && !differs(from))
        ++from;
    if (from == after.size())
        return false;
    std::size_t to = after.size();
    while (!differs(to - 1))
        --to;
    const long long lastRecord = static_cast<long long>(first) + static_cast<long long>((to - 1) / buffer_.size());
    if (lastRecord > std::numeric_limits<std::int32_t>::max())
        throw failure(ErrorCode::BadRecordNumber, name_, 0, where);
    offsetOf(std::int32_t(lastRecord), where);
    transfer(offset + static_cast<long long>(from), after.data() + from, to - from, where);
    return true;
}

// One transfer normally; a partial one goes on with the rest, so only the system's
// refusal or a transfer of nothing ends it short. The program's ending waits for it,
// and a write that ends short is undone: the bytes it put over go back and nothing of
// it stays past the file's old end.
void RecordFile::transfer(long long offset, const char* bytes, std::size_t length, SourcePlace where)
{
    HeldEnding held(endingHold_);
    const long long lengthBefore = byteCount(where);
    std::string kept;  // what the write puts over, up to the old end
    if (offset < lengthBefore) {
        kept.resize(std::size_t(std::min<long long>(static_cast<long long>(length), lengthBefore - offset)));
        readAt(kept.data(), kept.size(), offset, where);
    }
    std::size_t done = 0;
    int error = 0;
    while (done < length) {
        ssize_t put = ::pwrite(fd_, bytes + done, length - done, off_t(offset) + off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error = put < 0 ? errno : 0;
            break;
        }
        done += std::size_t(put);
    }
    if (done == length)
        return;
    for (std::size_t back = 0, size = std::min(done, kept.size()); back < size;) {
        ssize_t put = ::pwrite(fd_, kept.data() + back, size - back, off_t(offset) + off_t(back));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        back += std::size_t(put);
    }
    if (done > 0 && offset + static_cast<long long>(done) > lengthBefore) {
        int result;
        do
            result = ::ftruncate(fd_, off_t(lengthBefore));
        while (result != 0 && errno == EINTR);
    }
    if (error == 0)
        throw failure(ErrorCode::DiskFull, name_, 0, where);
    failTransfer(error, where);
}

bool RecordFile::stillNamed(SourcePlace where) const
{
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        throw failure(codeFor(error, Stage::Open), name_, error, where);
    }
    return status.st_nlink > 0;
}

bool RecordFile::removeIfUnwritten(SourcePlace where)
{
    if (!made_ || byteCount(where) != 0)
        return false;
    const int directory = directory_ ? directory_->fd() : AT_FDCWD;
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) != 0 || ::fstatat(directory, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)
        return false;
    if (::unlinkat(directory, name_.c_str(), 0) != 0)
        return false;
    made_ = false;
    return true;
}

std::string_view RecordFile::fieldView(int field) const
{
    return std::string_view(buffer_).substr(std::size_t(layout_.offset(field)),
                                            std::size_t(layout_.width(field)));
}

std::string RecordFile::fieldText(int field) const
{
    return std::string(fieldView(field));
}

void FieldLayout::put(std::string& record, int field, std::string_view text) const
{
    std::size_t fieldWidth = std::size_t(width(field));
    auto start = record.begin() + offset(field);
    std::size_t kept = std::min(text.size(), fieldWidth);
    std::copy_n(text.begin(), kept, start);
    std::fill(start + std::ptrdiff_t(kept), start + std::ptrdiff_t(fieldWidth), ' ');
}

void RecordFile::setField(int field, std::string_view text) { layout_.put(buffer_, field, text); }

std::string encodeSingle(float value)
{
    auto bits = std::bit_cast<std::uint32_t>(value);
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i)
        text[std::size_t(i)] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
    return text;
}

float decodeSingle(std::string_view text)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
        bits |= std::uint32_t(static_cast<unsigned char>(text[i])) << (8 * i);
    return std::bit_cast<float>(bits);
}

std::int32_t recordNumberOf(double value)
{
    constexpr auto Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto Highest = std::numeric_limits<std::int32_t>::max();
    // Out-of-range values give numbers that the record operations refuse.
    if (std::isnan(value))
        return 0;
    if (value <= double(Lowest))
        return Lowest;
    if (value >= double(Highest))
        return Highest;
    double whole = std::floor(value);
    double fraction = value - whole;
    auto number = static_cast<long long>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && number % 2 != 0))
        ++number;
    return static_cast<std::int32_t>(std::min<long long>(number, Highest));
}

}  // namespace tolvane
