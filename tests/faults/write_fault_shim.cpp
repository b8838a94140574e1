// A stand-in for the system's pwrite, loaded into a program under test with
// LD_PRELOAD, that acts on the writes to chosen files: it counts them and, at the
// chosen one, kills the program before the write, sleeps after it (so that a signal
// can be sent while the write is under way), or lets only part of it through and
// refuses every later one as a full disk would.
//
// Set in the environment:
//   FAULT_FILES  names (without a directory) of the files watched, separated by commas
//   FAULT_LOG    a file that gets "<n> <name> <offset> <length>" as watched write n begins
//   FAULT_AT     the watched write acted on, counting from 1; none when unset
//   FAULT_DO     kill | slow | short
//   FAULT_MS     for slow: how long the write takes after its bytes are written
//   FAULT_BYTES  for short: how many of its bytes go through
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);

long counted = 0;
bool full = false;  // a short write has made the disk full

std::string watchedName(int fd)
{
    const char* files = std::getenv("FAULT_FILES");
    if (files == nullptr) return {};
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return {};
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    const std::string name = slash ? slash + 1 : target;
    std::string list = std::string(",") + files + ",";
    return list.find("," + name + ",") != std::string::npos ? name : std::string();
}

void note(long number, const std::string& name, off_t offset, size_t size)
{
    const char* log = std::getenv("FAULT_LOG");
    if (log == nullptr) return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[512];
    const int length = std::snprintf(line, sizeof line, "%ld %s %lld %zu\n", number, name.c_str(),
                                     static_cast<long long>(offset), size);
    if (length > 0) [[maybe_unused]] ssize_t ignored = ::write(fd, line, size_t(length));
    ::close(fd);
}

// Sleeps the whole time even when a handled signal comes meanwhile.
void sleepMs(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ssize_t faulty(PwriteCall real, int fd, const void* bytes, size_t size, off_t offset)
{
    const std::string name = watchedName(fd);
    if (name.empty()) return real(fd, bytes, size, offset);
    if (full) {
        errno = ENOSPC;
        return -1;
    }
    const long number = ++counted;
    note(number, name, offset, size);
    const char* at = std::getenv("FAULT_AT");
    if (at == nullptr || std::atol(at) != number) return real(fd, bytes, size, offset);
    const char* what = std::getenv("FAULT_DO");
    const std::string action = what ? what : "";
    if (action == "kill") {
        ::raise(SIGKILL);
    } else if (action == "slow") {
        const ssize_t written = real(fd, bytes, size, offset);
        const char* ms = std::getenv("FAULT_MS");
        sleepMs(ms ? std::atol(ms) : 1000);
        return written;
    } else if (action == "short") {
        const char* part = std::getenv("FAULT_BYTES");
        const size_t through = part ? size_t(std::atol(part)) : 0;
        full = true;
        if (through == 0 || through >= size) {
            errno = ENOSPC;
            return -1;
        }
        return real(fd, bytes, through, offset);
    }
    return real(fd, bytes, size, offset);
}

template <typename Call>
Call next(const char* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset)
{
    static const PwriteCall real = next<PwriteCall>("pwrite");
    return faulty(real, fd, bytes, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset)
{
    static const PwriteCall real = next<PwriteCall>("pwrite64");
    return faulty(real, fd, bytes, size, offset);
}
