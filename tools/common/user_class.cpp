/*
 * Finds which class directory, if any, the groups of the running process lead to in a system
 * classes file. readClassOfUser reads the file through readSystemFile, which refuses one that the
 * wrong users could have written, and hands the text to classOfUser. That keeps the lines whose
 * group passes the membership test and picks a directory only when those lines agree on one.
 * processGroups supplies such a test from the process's own ids. Trouble is not thrown from here
 * on purpose but comes back as an outcome, with notices worded for display.
 */
#include "common/user_class.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "base/descriptor.h"
#include "common/class_lines.h"

namespace tolvane {

namespace {

// Far more than any school's list: a larger file is not a classes file.
constexpr std::size_t MostBytes = 1 << 20;

// The same directory however it is written: /srv/a, /srv/a/, /srv/x/../a.
std::filesystem::path sameDirectory(std::string_view text)
{
    // The comparison is by text alone: the disk is not consulted, so a symbolic link and its
    // target count as different. Normalizing keeps a trailing slash, which leaves the file name
    // empty, so /srv/a/ becomes its parent path /srv/a; the root itself must stay as it is.
    std::filesystem::path path = std::filesystem::path(text).lexically_normal();
    return path.has_filename() || path == path.root_path() ? path : path.parent_path();
}

struct Candidate {
    std::string group;
    std::size_t line;
    std::filesystem::path directory;
};

}  // namespace

GroupMembership processGroups()
{
    // The names of the process's own few groups, looked up once when first asked: a
    // lookup for each line of a school's long file would cost the start far more.
    auto names = std::make_shared<std::optional<std::set<std::string>>>();
    // The set sits behind a shared pointer so that copies of this function share one lookup. Once
    // filled it is not refreshed, so a later change of the process's groups goes unseen.
    return [names](const std::string& name) {
        if (!*names) {
            // The list from getgroups need not include the effective group, so both ids go in
            // first and duplicates are removed below.
            std::vector<gid_t> groups{::getgid(), ::getegid()};
            if (int count = ::getgroups(0, nullptr); count > 0) {
                std::vector<gid_t> more(static_cast<std::size_t>(count));
                count = ::getgroups(count, more.data());
                if (count > 0)
                    groups.insert(groups.end(), more.begin(), more.begin() + count);
            }
            std::sort(groups.begin(), groups.end());
            groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
            names->emplace();
            std::vector<char> buffer(4096);
            for (gid_t gid : groups) {
                group entry {};
                group* found = nullptr;
                int error;
                // The buffer doubles from 4096 bytes up to 1 MiB; a group whose entry still does
                // not fit is left out, as is a number that has no name.
                while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
                       buffer.size() < (1u << 20))
                    buffer.resize(buffer.size() * 2);
                if (error == 0 && found && found->gr_name)
                    (*names)->insert(found->gr_name);
            }
        }
        return (*names)->count(name) > 0;
    };
}

UserClass classOfUser(std::string_view text, const std::filesystem::path& file, const GroupMembership& isMember)
{
    UserClass result;
    result.outcome = UserClass::Outcome::NoClass;
    const std::string where = file.string() + ":";
    std::vector<Candidate> candidates;
    for (const ClassLine& line : classLines(text)) {
        std::string group(line.name);
        // Membership comes before the checks of the line, so a user gets no notices about the
        // lines of other groups.
        if (!isMember(group))
            continue;
        const std::string at = where + std::to_string(line.number) + ": ";
        if (line.directory.empty()) {
            result.notices.push_back(at + "the group " + group + " has no class directory: a line is GROUP DIRECTORY");
            continue;
        }
        if (holdsControl(line.directory)) {
            result.notices.push_back(at + "the class directory of the group " + group +
                                     " holds a control character: line left out");
            continue;
        }
        if (!std::filesystem::path(line.directory).is_absolute()) {
            result.notices.push_back(at + "the class directory of the group " + group +
                                     " is not an absolute path: line left out");
            continue;
        }
        candidates.push_back({group, line.number, sameDirectory(line.directory)});
    }
    // Notices gathered above go back with NoClass, so a user whose only line is faulty still
    // learns why.
    if (candidates.empty())
        return result;
    const Candidate& first = candidates.front();
    bool oneDirectory = std::all_of(candidates.begin(), candidates.end(),
                                    [&](const Candidate& other) { return other.directory == first.directory; });
    if (!oneDirectory) {
        std::string classes;
        for (const Candidate& candidate : candidates)
            classes += (classes.empty() ? "" : "; ") + candidate.group + ", line " + std::to_string(candidate.line);
        result.outcome = UserClass::Outcome::SeveralClasses;
        result.notices.push_back(file.string() + ": your groups have different classes (" + classes +
                                 "), so none is chosen; set TOLVANE_DIR in ~/.profile to choose one");
        return result;
    }
    result.outcome = UserClass::Outcome::OneClass;
    result.directory = first.directory;
    result.group = first.group;
    result.line = first.line;
    return result;
}

// The checks use the opened descriptor, not the path, so the file examined is the very one read,
// even if the name is replaced meanwhile.
SystemFileText readSystemFile(const std::filesystem::path& file)
{
    SystemFileText read;
    auto unusable = [&](std::string why) {
        read.outcome = SystemFileText::Outcome::Unusable;
        read.why = std::move(why);
        return read;
    };
    // O_NONBLOCK: a FIFO put in its place must not hold the game up before it is refused.
    Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) {
        // A missing file, or a path through something that is not a directory, is an ordinary case
        // and carries no reason.
        if (errno == ENOENT || errno == ENOTDIR)
            return read;
        return unusable(std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        return unusable(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return unusable("not a regular file");
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return unusable("its owner is neither root nor you");
    // Write permission for group or others is enough to refuse: mode 0664 gives "others may change
    // it (mode 0664)".
    if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        return unusable(std::string("others may change it (mode ") + mode + ")");
    }
    if (std::size_t(status.st_size) > MostBytes)
        return unusable("larger than 1 MiB");
    read.text.assign(std::size_t(status.st_size), '\0');
    std::size_t got = 0;
    while (got < read.text.size()) {
        ssize_t part = ::read(in.get(), read.text.data() + got, read.text.size() - got);
        if (part < 0 && errno == EINTR)
            continue;
        // The text may be only partly filled here, so a caller must go by the outcome before using
        // it.
        if (part < 0)
            return unusable(std::strerror(errno));
        // The file shrank after its size was taken; the resize below drops the unread tail. Bytes
        // added meanwhile are not read.
        if (part == 0)
            break;
        got += std::size_t(part);
    }
    read.text.resize(got);
    read.outcome = SystemFileText::Outcome::Read;
    return read;
}

UserClass readClassOfUser(const std::filesystem::path& file, const GroupMembership& isMember)
{
    SystemFileText read = readSystemFile(file);
    switch (read.outcome) {
    case SystemFileText::Outcome::NoFile: return {};
    case SystemFileText::Outcome::Unusable: {
        UserClass result;
        result.outcome = UserClass::Outcome::Unusable;
        result.notices.push_back(file.string() + ": " + read.why + ": not read");
        return result;
    }
    case SystemFileText::Outcome::Read: break;
    }
    return classOfUser(read.text, file, isMember);
}

}  // namespace tolvane
