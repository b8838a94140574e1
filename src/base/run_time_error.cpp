#include "base/run_time_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace tolvane {

std::string messageFor(ErrorCode code)
{
    switch (code) {
    case ErrorCode::IllegalFunctionCall: return "Illegal function call";
    case ErrorCode::OutOfMemory: return "Out of memory";
    case ErrorCode::FileNotFound: return "File not found";
    case ErrorCode::DeviceIoError: return "Device I/O error";
    case ErrorCode::DiskFull: return "Disk full";
    case ErrorCode::BadRecordNumber: return "Bad record number";
    case ErrorCode::TooManyFiles: return "Too many files";
    case ErrorCode::PermissionDenied: return "Permission denied";
    case ErrorCode::DiskNotReady: return "Disk not ready";
    case ErrorCode::DiskMediaError: return "Disk-media error";
    case ErrorCode::PathFileAccessError: return "Path/File access error";
    case ErrorCode::PathNotFound: return "Path not found";
    }
    return "Unprintable error";
}

// How system errors become run-time errors:
//
//   errno                                   run-time error
//   ------------------------------------    ------------------------------------------------
//   ENOSPC, EDQUOT, EFBIG                   Disk full (61); while creating the file
//                                           Too many files (67): the directory (or the
//                                           inode table) has no room for another entry
//   EMFILE, ENFILE                          Too many files (67)
//   ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG    Path not found (76): a record file is
//                                           opened with O_CREAT, so ENOENT means its
//                                           directory is missing
//   ETXTBSY, EBUSY, EAGAIN, EWOULDBLOCK     Permission denied (70): another user holds
//                                           the file or a lock on it
//   EROFS                                   Permission denied (70): write-protected medium
//   EIO                                     Device I/O error (57)
//   EUCLEAN, EMEDIUMTYPE                    Disk-media error (72)
//   ENXIO, ENODEV, ENOMEDIUM                Disk not ready (71)
//   ENOMEM                                  Out of memory (7)
//   EACCES, EPERM, EISDIR, EBADF, others    Path/File access error (75)
//
// EACCES is a file whose permissions refuse the access: a protected file, which a
// DOS-like system refuses with an access error, not with the sharing error that
// Permission denied stands for. EBADF from a transfer on a file that the open
// could only get with weaker access reports the refusal that forced that access.

ErrorCode errorCodeFor(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrorCode::DiskFull;
    case EMFILE:
    case ENFILE:
        return ErrorCode::TooManyFiles;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return ErrorCode::PathNotFound;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EROFS:
        return ErrorCode::PermissionDenied;
    case EIO:
        return ErrorCode::DeviceIoError;
#ifdef EUCLEAN
    case EUCLEAN:
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
#endif
        return ErrorCode::DiskMediaError;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return ErrorCode::DiskNotReady;
    case ENOMEM:
        return ErrorCode::OutOfMemory;
    default:
        return ErrorCode::PathFileAccessError;
    }
}

namespace {

// The base name only, so the address does not depend on where the tree was built.
std::uint16_t hashFileName(std::string_view path)
{
    if (auto slash = path.find_last_of('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    std::uint32_t h = 2166136261u;
    for (unsigned char c : path)
        h = (h ^ c) * 16777619u;
    return static_cast<std::uint16_t>(h ^ (h >> 16));
}

}  // namespace

RunTimeError::RunTimeError(ErrorCode code, SourcePlace where)
    : RunTimeError(code, FailureCause{}, where)
{
}

RunTimeError::RunTimeError(ErrorCode code, FailureCause cause, SourcePlace where)
    : std::runtime_error(messageFor(code)),
      code_(code),
      cause_(std::move(cause)),
      segment_(hashFileName(where.file)),
      offset_(static_cast<std::uint16_t>(where.line))
{
}

std::string RunTimeError::reason() const
{
    if (!cause_.refusal.empty())
        return cause_.refusal;
    if (cause_.systemError == 0)
        return message();
    std::string text = std::strerror(cause_.systemError);
    if (const char* name = strerrorname_np(cause_.systemError))
        text += std::string(" (") + name + ")";
    return text;
}

std::string RunTimeError::diagnosis() const
{
    return (cause_.file.empty() ? "" : cause_.file + ": ") + reason();
}

std::string RunTimeError::address() const
{
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment_, offset_);
    return text;
}

}  // namespace tolvane
