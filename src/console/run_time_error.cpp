/*
 * Pairs each error code with its message text, and gives an error an address in segment:offset
 * form from its source location: the segment is a hash of the file name, the offset the line
 * number.
 */
#include "console/run_time_error.h"

#include <cstdio>
#include <string_view>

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

namespace {

// The base name only, so the address does not depend on where the tree was built.
std::uint16_t hashFileName(std::string_view path)
{
    if (auto slash = path.find_last_of('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    std::uint32_t h = 2166136261u;
    for (unsigned char c : path)
        h = (h ^ c) * 16777619u;
    // Folding the upper half into the lower lets all 32 bits affect the 16 that are kept; two file
    // names may still share a value.
    return static_cast<std::uint16_t>(h ^ (h >> 16));
}

}  // namespace

RunTimeError::RunTimeError(ErrorCode code, std::source_location where)
    : std::runtime_error(messageFor(code)),
      code_(code),
      message_(messageFor(code)),
      segment_(hashFileName(where.file_name())),
      offset_(static_cast<std::uint16_t>(where.line()))
{
}

std::string RunTimeError::address() const
{
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment_, offset_);
    return text;
}

}  // namespace tolvane
