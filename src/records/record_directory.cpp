#include "records/record_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane {

RecordDirectory::RecordDirectory(const std::string& path)
{
    // O_PATH needs no read permission: a directory the player may only search still
    // serves, as it does for names looked up through it.
    fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        error_ = errno;
}

RecordDirectory::~RecordDirectory()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace tolvane
