#include "bank/bank_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "records/record_file.h"

namespace tolvane {

namespace {

[[noreturn]] void failWith(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// The new file, removed again unless it has taken the bank's place.
class PendingFile {
public:
    explicit PendingFile(const std::string& path) : name_(path + ".XXXXXX")
    {
        int fd = ::mkstemp(name_.data());
        if (fd < 0) failWith(errno, "cannot make a new file beside " + path);
        // Every game may read a bank, only its owner change it, whatever the umask: in a
        // class's shared directory no child may change what the others play.
        int chmodError = ::fchmod(fd, 0644) != 0 ? errno : 0;
        ::close(fd);
        if (chmodError) {
            ::unlink(name_.c_str());
            failWith(chmodError, "cannot set the permissions of " + name_);
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        if (!placed_) ::unlink(name_.c_str());
    }

    const std::string& name() const { return name_; }

    // Brings the records to the disk, then puts the file in the bank's place.
    void place(const std::string& path)
    {
        int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            int error = errno;
            if (fd >= 0) ::close(fd);
            failWith(error, "cannot write " + name_);
        }
        ::close(fd);
        if (std::rename(name_.c_str(), path.c_str()) != 0) failWith(errno, "cannot rename " + name_ + " to " + path);
        placed_ = true;
    }

private:
    std::string name_;
    bool placed_ = false;
};

}  // namespace

void writeBankFile(const std::vector<Problem>& problems, const std::string& path)
{
    PendingFile pending(path);
    RecordFile file;
    file.open(pending.name(), ProblemBank::RecordLength, ProblemBank::layout());
    std::int32_t number = 0;
    for (const Problem& problem : problems) {
        for (int line = 1; line <= ProblemBank::LineCount; ++line)
            file.setField(line, problem.lines[std::size_t(line - 1)]);
        file.setField(ProblemBank::LineCount + 1, problem.answer);
        file.writeRecord(++number);
    }
    file.close();
    pending.place(path);
}

}  // namespace tolvane
