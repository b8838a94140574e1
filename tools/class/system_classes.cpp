/*
 * Adds a line, a group name and a directory, to the system's classes file. It first checks the
 * user and the new line, then locks the file's folder, reads the file, looks for the group and
 * replaces the file whole with the line added. A Check step takes the same path but stops before
 * anything is written.
 */
#include "class/system_classes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

#include "base/descriptor.h"
#include "base/run_time_error.h"
#include "class/class_tool.h"
#include "common/class_lines.h"
#include "common/pending_file.h"
#include "common/user_class.h"

namespace tolvane {

namespace {

// For a change that the rules forbid (status 1); trouble below is for one that could not be
// carried out (status 2).
ClassToolStatus refused(std::ostream& err, const std::filesystem::path& file, const std::string& why)
{
    err << "tolvane-class: " << file.string() << ": " << why << '\n';
    return ClassToolStatus::Refused;
}

ClassToolStatus trouble(std::ostream& err, const std::filesystem::path& file, const std::string& why)
{
    err << "tolvane-class: cannot change " << file.string() << ": " << why << '\n';
    return ClassToolStatus::Usage;
}

// The same directory however it is written: /srv/a, /srv/a/, /srv/x/../a.
std::filesystem::path sameDirectory(const std::filesystem::path& path)
{
    // Normalising leaves a trailing slash as an empty file name, which parent_path then drops; the
    // root is kept as it is. This works on the text alone and follows no symbolic links.
    std::filesystem::path normal = path.lexically_normal();
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

// Holds an exclusive lock on a directory while it lives.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::filesystem::path& directory)
        : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // Waits until another holder lets go. On failure the descriptor is closed, so held() is
        // false, and errno is put back because closing may change it and the caller reports it.
        if (fd_.isOpen() && ::flock(fd_.get(), LOCK_EX) != 0) {
            const int error = errno;
            fd_.reset();
            errno = error;
        }
    }
    bool held() const { return fd_.isOpen(); }

private:
    Descriptor fd_;
};

}  // namespace

ClassToolStatus addSystemClass(const std::filesystem::path& classesFile, const std::string& group,
                               const std::filesystem::path& directory, SystemClassStep step, std::ostream& out,
                               std::ostream& err)
{
    if (classesFile.empty())
        return trouble(err, "the classes file", "this program cannot tell where it is installed");
    if (::geteuid() != 0)
        return refused(err, classesFile, "only root may add a class to it (run init --system as root)");
    std::error_code error;
    const std::filesystem::path absolute = sameDirectory(std::filesystem::absolute(directory, error));
    if (error)
        return trouble(err, classesFile, error.message());
    // The line is the name, a blank and the directory, so a blank inside the name would blur where
    // it ends.
    if (group.empty() || group.front() == '#' || group.find_first_of(" \t\r\v\f") != std::string::npos)
        return refused(err, classesFile, "a line cannot hold the group name '" + group + "'");
    const std::string line = group + " " + absolute.string();
    // Tests the finished line, because a line break in the directory would split one entry into
    // two.
    if (holdsControl(line))
        return refused(err, classesFile, "the class's directory holds a control character, which a line cannot");

    const std::filesystem::path folder = classesFile.parent_path();
    if (step == SystemClassStep::Check && !std::filesystem::exists(folder, error)) {
        // Nothing to check against yet: the directory is made when the line is added.
        return ClassToolStatus::Done;
    }
    std::filesystem::create_directories(folder, error);
    if (error)
        return trouble(err, folder, error.message());
    // Taken before the file is read and held until the function returns. Otherwise two runs could
    // read the same text, and the later one would write the file without the other's line.
    DirectoryLock lock(folder);
    if (!lock.held())
        return trouble(err, folder, std::strerror(errno));

    SystemFileText read = readSystemFile(classesFile);
    // Stops here rather than replace a file whose text could not be taken over.
    if (read.outcome == SystemFileText::Outcome::Unusable)
        return refused(err, classesFile, read.why + ", so the launcher does not read it: mend it first");
    for (const ClassLine& existing : classLines(read.text)) {
        if (existing.name != group)
            continue;
        // The same group with the same directory counts as success, so running the command again
        // does no harm. With another directory it is refused. Only lines of this group are
        // compared.
        if (sameDirectory(std::filesystem::path(existing.directory)) == absolute) {
            if (step == SystemClassStep::Check)
                return ClassToolStatus::Done;
            out << classesFile.string() << ":" << existing.number << ": the class is there already: " << line << '\n';
            return ClassToolStatus::Done;
        }
        return refused(err, classesFile,
                       std::to_string(existing.number) + ": the group " + group + " has the class " +
                           std::string(existing.directory) + " already; a group has one class");
    }
    if (step == SystemClassStep::Check)
        return ClassToolStatus::Done;
    std::string text = read.text;
    // A last line without its line break would otherwise run together with the new one.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += line + '\n';
    try {
        // The old text and the new line are written together as a complete file, so existing lines
        // and comments are kept as they were.
        PendingFile pending(classesFile, 0644);
        pending.write(text);
        pending.place(PendingFile::Placing::Replace);
    } catch (const RunTimeError& e) {
        return trouble(err, classesFile, e.reason());
    }
    out << "added to " << classesFile.string() << ": " << line << '\n';
    return ClassToolStatus::Done;
}

}  // namespace tolvane
