/*
 * Reads a whole problem source into a string, or throws with the path and the reason. The file is
 * opened first and then judged through its descriptor, so kind, size and content belong to the
 * same file even if the name is changed meanwhile. The size is held to the limit before and after
 * reading.
 */
#include "sources/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/descriptor.h"
#include "common/file_trouble.h"

namespace tolvane {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason)
{
    throw FileTrouble("cannot read " + path.string() + ": " + reason);
}

}  // namespace

std::string readSourceFile(const std::filesystem::path& path, SourceLink link)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
    // S_ISREG test then refuses; O_NOFOLLOW concerns only the last part of the path.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link == SourceLink::Refuse ? O_NOFOLLOW : 0);
    const Descriptor file(::open(path.c_str(), flags));
    const int fd = file.get();
    if (fd < 0)
        refuse(path, errno == ELOOP && link == SourceLink::Refuse ? "a symbolic link, not a regular file"
                                                                 : std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        refuse(path, std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        refuse(path, std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        refuse(path, "not a regular file");
    const std::string tooLarge = "more than 4 MB, which no problem source is";
    if (status.st_size > MaxSourceBytes)
        refuse(path, tooLarge);
    // The file may grow while it is read: never more than the limit is taken in.
    const std::size_t most = std::size_t(MaxSourceBytes) + 1;
    // The extra byte leaves room for the read that finds the end: a 100-byte file gets 101, so
    // once its bytes are in, the next read returns 0 without a resize.
    std::string text(std::size_t(status.st_size) + 1, '\0');
    std::size_t got = 0;
    while (got < most) {
        if (got == text.size())
            text.resize(std::min(most, 2 * text.size()));
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refuse(path, std::strerror(errno));
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    // The loop stops at one byte above the limit, so a file that grew past it shows up here.
    if (got > std::size_t(MaxSourceBytes))
        refuse(path, tooLarge);
    text.resize(got);
    return text;
}

}  // namespace tolvane
