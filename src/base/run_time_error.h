#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tolvane {

// Error codes of the run-time error report.
enum class ErrorCode : int {
    IllegalFunctionCall = 5,
    OutOfMemory = 7,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    BadRecordNumber = 63,
    TooManyFiles = 67,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// The message text that belongs to a code, as the report shows it.
std::string messageFor(ErrorCode code);
// The run-time error that a system error (errno) stands for.
ErrorCode errorCodeFor(int systemError);

// Where a call was written: what the report's address is made of. A default argument
// of `SourcePlace::here()` takes the caller's file and line on both GCC and Clang.
struct SourcePlace {
    const char* file = "";
    unsigned line = 0;

    static constexpr SourcePlace here(const char* file = __builtin_FILE(),
                                      unsigned line = __builtin_LINE())
    {
        return {file, line};
    }
};

// What a failure befell, for whoever has to find out what went wrong: the report on
// the screen names neither.
struct FailureCause {
    std::string file;     // the file the failing operation worked on; empty if none
    int systemError = 0;  // the system's errno; 0 when the system gave no reason
    // Why the file was refused when the system itself would have used it (a symbolic
    // link, a FIFO in a record file's place); it then stands for the system's reason.
    std::string refusal;
};

// A failure that no screen handles: only the game driver catches it, to end the
// program through the run-time error report.
class RunTimeError : public std::runtime_error {
public:
    explicit RunTimeError(ErrorCode code,
                          SourcePlace where = SourcePlace::here());
    RunTimeError(ErrorCode code, FailureCause cause,
                 SourcePlace where = SourcePlace::here());

    ErrorCode code() const { return code_; }
    std::string message() const { return what(); }
    // The raising call's place as XXXX:XXXX: a hash of its file name, then its line.
    std::string address() const;
    const FailureCause& cause() const { return cause_; }
    // The system's reason, the report's message where the system gave none:
    // "Permission denied (EACCES)".
    std::string reason() const;
    // One line that names the file and the reason: "brennox.ssi: Permission denied (EACCES)".
    std::string diagnosis() const;

private:
    ErrorCode code_;
    FailureCause cause_;
    std::uint16_t segment_;
    std::uint16_t offset_;
};

}  // namespace tolvane
