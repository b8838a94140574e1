/*
 * Keeps each class's code and password hash in one tab-separated text file that is read whole and
 * rewritten whole. The constructor opens and checks the directory, and read and ChangeLock open
 * their files relative to that descriptor. Queries work on the Entries that read returns. Changes
 * take ChangeLock, read again under it, alter one entry and call write, so an edit starts from
 * what the last writer left. Nothing parsed is kept between calls; the caller of keysIfChanged
 * holds the stamp that spares a read.
 */
#include "web/state/server_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/run_time_error.h"
#include "common/pending_file.h"
#include "web/state/class_name.h"
#include "web/state/password_hash.h"

namespace tolvane {

namespace {

constexpr const char* StateFile = "state";
constexpr const char* LockFile = "lock";
constexpr std::string_view Header = "tolvane-web state 1";
// 1 MiB. read sets aside the file's whole size before reading, so this bounds the memory a wrong
// file can take.
constexpr off_t MaxStateBytes = off_t(1) << 20;

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& reason)
{
    throw StateError(path.string() + ": " + reason);
}

[[noreturn]] void failWithErrno(const std::filesystem::path& path, int error)
{
    // The state and lock files are opened with O_NOFOLLOW, which reports a link at the name itself
    // as ELOOP.
    if (error == ELOOP)
        fail(path, "is a symbolic link, which the state never follows");
    fail(path, std::strerror(error));
}

// Makes the directory and any missing parent, each 0700 as the base directory rule asks.
void makeDirectories(const std::filesystem::path& directory)
{
    // For /a/b this tries /, /a and /a/b in turn. A part that exists gives EEXIST and keeps its
    // mode, even when it is no directory; the constructor's O_DIRECTORY open catches that for the
    // last part.
    std::filesystem::path made;
    for (const std::filesystem::path& part : directory) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            failWithErrno(made, errno);
    }
}

// refused holds the permission bits that must be clear. The message follows from that mask, not
// from the bit found set: the directory refuses only writing by others, the state file every
// access by them.
void checkPrivate(const std::filesystem::path& path, const struct stat& status, mode_t refused)
{
    if (status.st_uid != ::geteuid())
        fail(path, "belongs to another user");
    if ((status.st_mode & refused) != 0)
        fail(path, (refused & 044) ? "may be read by others (it must be mode 600)"
                                   : "may be changed by others (it must not be writable by group or others)");
}

// Empty parts are kept, so a class line with neither code nor hash still splits into three fields,
// and an empty text gives one empty part. The parts are views into the text, which must outlive
// them unchanged.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

// The parsed file, in file order. Names stay unique because read refuses a second one and
// findOrAdd looks before it adds.
struct ServerState::Entries {
    struct Entry {
        std::string name;
        std::string code;
        std::string passwordHash;  // empty when the class has no password
    };
    std::vector<Entry> list;

    const Entry* find(const std::string& name) const
    {
        for (const Entry& entry : list)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    // Adds to memory only; nothing is kept until write. The reference is good until the list next
    // grows.
    Entry& findOrAdd(const std::string& name)
    {
        for (Entry& entry : list)
            if (entry.name == name)
                return entry;
        return list.emplace_back(Entry{name, {}, {}});
    }
};

// Holds the exclusive lock for one read-modify-write of the state file.
class ServerState::ChangeLock {
public:
    // The lock has a file of its own because each change replaces the state file: a lock on that
    // one would stay with the old file while the next writer locked the new.
    explicit ChangeLock(const ServerState& state)
        : fd_(::openat(state.fd_.get(), LockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600))
    {
        std::filesystem::path path = state.directory_ / LockFile;
        if (fd_.get() < 0)
            failWithErrno(path, errno);
        // Waits for as long as another holder keeps the lock; a signal only restarts the wait.
        while (::flock(fd_.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                failWithErrno(path, errno);
    }

private:
    Descriptor fd_;  // closing it lets the lock go
};

std::filesystem::path ServerState::defaultDirectory(const EnvironmentLookup& environment)
{
    const char* state = environment("XDG_STATE_HOME");
    // A relative or empty value is passed over in favour of the home directory.
    if (state && std::filesystem::path(state).is_absolute())
        return std::filesystem::path(state) / "tolvane-web";
    std::filesystem::path home = homeDirectory(environment);
    if (home.empty())
        return {};
    return home / ".local" / "state" / "tolvane-web";
}

std::filesystem::path ServerState::defaultDirectory()
{
    return defaultDirectory([](const char* name) -> const char* { return std::getenv(name); });
}

ServerState::ServerState(std::filesystem::path directory) : directory_(std::move(directory))
{
    if (directory_.empty())
        throw StateError("no state directory is known: give one");
    makeDirectories(directory_);
    fd_.reset(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.isOpen())
        failWithErrno(directory_, errno);
    struct stat status {};
    // Asked of the open descriptor, so the checks apply to the very directory used from here on.
    if (::fstat(fd_.get(), &status) != 0)
        failWithErrno(directory_, errno);
    checkPrivate(directory_, status, S_IWGRP | S_IWOTH);
    read();
}

ServerState::~ServerState() = default;

ServerState::Entries ServerState::read() const
{
    std::filesystem::path path = directory_ / StateFile;
    Entries entries;
    // No-block: a pipe put in the file's place must not hang the server.
    Descriptor fd(::openat(fd_.get(), StateFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        // No file yet means no classes. A file that exists but is empty is refused below, since it
        // lacks the header line.
        if (errno == ENOENT)
            return entries;
        failWithErrno(path, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        failWithErrno(path, errno);
    if (!S_ISREG(status.st_mode))
        fail(path, "is not a regular file");
    checkPrivate(path, status, S_IRWXG | S_IRWXO);
    if (status.st_size > MaxStateBytes)
        fail(path, "is too large to be the server's state");
    std::string bytes(std::size_t(status.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failWithErrno(path, errno);
        // The file ended before the size it was stat'ed at; the resize below drops the unfilled
        // zeros.
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);

    std::vector<std::string_view> lines = split(bytes, '\n');
    // The newline that ends the last line leaves an empty part behind it. split returns at least
    // one part, so back() has something to look at.
    if (lines.back().empty())
        lines.pop_back();
    if (lines.empty() || lines.front() != Header)
        fail(path, "is not the server's state (its first line is not \"" + std::string(Header) + "\")");
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::string where = std::string(path.string()) + ":" + std::to_string(k + 1) + ": ";
        std::vector<std::string_view> fields = split(lines[k], '\t');
        if (fields.size() != 3)
            throw StateError(where + "a line is NAME, CODE and PASSWORD-HASH, separated by tabs");
        std::string name(fields[0]);
        if (std::optional<std::string> problem = classNameProblem(name))
            throw StateError(where + *problem);
        if (entries.find(name))
            throw StateError(where + "class " + name + " is there twice");
        std::optional<ClassCode> code = ClassCode::fromTyped(fields[1]);
        // A code must read back as exactly the text in the file. An empty one is allowed and means
        // none has been made. codeOf relies on this when it dereferences fromTyped without a
        // check.
        if (!fields[1].empty() && (!code || code->text() != fields[1]))
            throw StateError(where + "the code of class " + name + " is not a class code");
        // Only the 10-character prefix is looked at here; the rest is left to passwordMatches.
        if (!fields[2].empty() && fields[2].substr(0, 10) != "$argon2id$")
            throw StateError(where + "the password of class " + name + " is not an argon2id hash");
        entries.list.push_back({name, std::string(fields[1]), std::string(fields[2])});
    }
    return entries;
}

// Callers hold a ChangeLock and pass entries read under it; older entries would undo another
// process's change.
void ServerState::write(const Entries& entries) const
{
    std::string bytes = std::string(Header) + "\n";
    for (const Entries::Entry& entry : entries.list)
        bytes += entry.name + "\t" + entry.code + "\t" + entry.passwordHash + "\n";
    try {
        PendingFile file(directory_ / StateFile, 0600);
        file.write(bytes);
        file.place(PendingFile::Placing::Replace);
    } catch (const RunTimeError& e) {
        // Turned into StateError, so callers have one type to catch for state that cannot be kept.
        throw StateError(e.diagnosis());
    }
}

ClassCode ServerState::codeOf(const std::string& cls)
{
    if (std::optional<std::string> problem = classNameProblem(cls))
        throw StateError(*problem);  // the name itself may not be fit to show
    // The usual case, a code already made, is answered without the lock.
    const Entries kept = read();
    if (const Entries::Entry* entry = kept.find(cls); entry && !entry->code.empty())
        return *ClassCode::fromTyped(entry->code);
    ChangeLock lock(*this);
    // Read again, because another process may have made the code between the first read and the
    // lock. Without this, two callers could hand out different codes and one would stop working.
    Entries entries = read();
    Entries::Entry& entry = entries.findOrAdd(cls);
    if (entry.code.empty()) {
        entry.code = ClassCode::random().text();
        write(entries);
    }
    return *ClassCode::fromTyped(entry.code);
}

ClassCode ServerState::newCode(const std::string& cls)
{
    if (std::optional<std::string> problem = classNameProblem(cls))
        throw StateError(*problem);  // the name itself may not be fit to show
    ChangeLock lock(*this);
    Entries entries = read();
    Entries::Entry& entry = entries.findOrAdd(cls);
    ClassCode code = ClassCode::random();
    // A new code is always another one, so the old one stops working.
    while (code.text() == entry.code)
        code = ClassCode::random();
    entry.code = code.text();
    // Written before it is returned: when the write throws, the caller never gets a code that was
    // not kept.
    write(entries);
    return code;
}

void ServerState::setPassword(const std::string& cls, std::string_view password)
{
    if (std::optional<std::string> problem = classNameProblem(cls))
        throw StateError(*problem);  // the name itself may not be fit to show
    if (password.empty())
        throw StateError("the password is empty: a teacher's password needs at least one character");
    // Hashed before the lock is taken: the hash takes the longest.
    std::string hashed = hashPassword(password);
    ChangeLock lock(*this);
    Entries entries = read();
    // A class new to the file gets an entry with an empty code, which codeOf fills in when first
    // asked.
    entries.findOrAdd(cls).passwordHash = hashed;
    write(entries);
}

std::optional<std::vector<ServerState::ClassKeys>> ServerState::keysIfChanged(const std::vector<std::string>& classes,
                                                                              FileStamp& seen) const
{
    struct stat status {};
    // The default stamp, with size -1, stands for a missing file and matches no real one. A caller
    // starting from it gets nothing while there is no file.
    FileStamp now;
    if (::fstatat(fd_.get(), StateFile, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        now = FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_ctim};
    } else if (errno != ENOENT) {
        failWithErrno(directory_ / StateFile, errno);
    }
    if (now == seen) return std::nullopt;
    // The stat comes before the read on purpose. If the file is replaced between them, the keys
    // are newer than the stamp, so the next call sees a difference and reads again; the other
    // order could keep old keys under a new stamp.
    const Entries entries = read();
    std::vector<ClassKeys> keys;
    for (const std::string& name : classes) {
        const Entries::Entry* entry = entries.find(name);
        // A class without an entry gets empty keys, so the result matches classes index by index.
        keys.push_back(entry ? ClassKeys{entry->code, entry->passwordHash} : ClassKeys{});
    }
    // Set only once the read has succeeded: after a throw, the next call tries again.
    seen = now;
    return keys;
}

bool ServerState::hasPassword(const std::string& cls) const
{
    const Entries entries = read();
    const Entries::Entry* entry = entries.find(cls);
    return entry && !entry->passwordHash.empty();
}

bool ServerState::checkPassword(const std::string& cls, std::string_view password) const
{
    const Entries entries = read();
    const Entries::Entry* entry = entries.find(cls);
    if (!entry || entry->passwordHash.empty() || password.empty())
        return false;
    return passwordMatches(entry->passwordHash, password);
}

}  // namespace tolvane
