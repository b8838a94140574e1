#include "terminal/terminal_console.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "base/run_time_error.h"
#include "console/companion_program.h"
#include "console/screen_text.h"

namespace tolvane {

namespace {

constexpr int Keyboard = 0;
constexpr int Output = 1;
// The clock's seconds digits change on the second and, rounded, on the half second.
constexpr long TickMicroseconds = 500'000;
constexpr int AcknowledgementPauseMs = 1000;

std::int64_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Milliseconds to just past the next tick of the wall clock.
int msToNextTick()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long micros = now.tv_nsec / 1000 % TickMicroseconds;
    return int((TickMicroseconds - micros) / 1000) + 1;
}

bool readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

// Whether the terminal is gone (its other side closed), without reading a key.
bool hungUp(int fd)
{
    pollfd entry{fd, 0, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// How a failed hand-over is reported: as the record files report a system error,
// but a missing program is "File not found".
RunTimeError handOverError(const std::string& path, int error, SourcePlace where = SourcePlace::here())
{
    const ErrorCode code = error == ENOENT ? ErrorCode::FileNotFound
                           : error == E2BIG ? ErrorCode::OutOfMemory
                                            : errorCodeFor(error);
    return RunTimeError(code, FailureCause{path, error, {}}, where);
}

}  // namespace

TerminalConsole::TerminalConsole(int argc, char** argv) : arguments_(argv, argv + argc)
{
    arguments_.push_back(nullptr);
    // A record written past the file-size limit then fails as "Disk full" instead of
    // killing the game; the companion program gets the default back.
    std::signal(SIGXFSZ, SIG_IGN);
    keysFromTerminal_ = isatty(Keyboard) == 1;
    if (isatty(Output) == 1) {
        display_ = TerminalDisplay::open();
        if (display_ == nullptr)
            std::fputs("tolvane: this terminal cannot be driven (is TERM right?); "
                       "the last screen is shown at the end\n", stderr);
    }
    if (display_ != nullptr && keysFromTerminal_) {
        for (const auto& [bytes, key] : display_->keySequences())
            decoder_.addSequence(bytes, key);
    }
    if (display_ == nullptr && keysFromTerminal_) makeKeysRaw();
    armSignals();
}

TerminalConsole::~TerminalConsole()
{
    present();
    const bool onTerminal = display_ != nullptr;
    const bool showText = !onTerminal || !keysFromTerminal_;
    display_.reset();
    if (rawKeys_) tcsetattr(Keyboard, TCSANOW, &keyModes_);
    signals_.disarm();
    if (!showText) return;
    std::string text = screenText(screen_);
    // On the terminal, blank rows at the end would scroll the last lines written (a
    // run-time error report on a cleared screen) out of sight.
    if (onTerminal) text.erase(text.find_last_not_of('\n') + 1).push_back('\n');
    writeAll(Output, text);
}

void TerminalConsole::makeKeysRaw()
{
    if (tcgetattr(Keyboard, &keyModes_) != 0) return;
    termios raw = keyModes_;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawKeys_ = tcsetattr(Keyboard, TCSANOW, &raw) == 0;
}

void TerminalConsole::armSignals()
{
    if (display_ != nullptr)
        signals_.arm(display_->fd(), display_->shellModes(), display_->resetBytes());
    else if (rawKeys_)
        signals_.arm(Keyboard, keyModes_, {});
}

void TerminalConsole::present()
{
    if (display_ != nullptr) display_->show(screen_);
    const int beeps = screen_.takeBeeps();
    if (display_ != nullptr && beeps > 0) display_->beep(beeps);
}

void TerminalConsole::handleEvents()
{
    const TerminalSignals::Events events = signals_.takeEvents();
    if (events.continued) {
        enterTerminal();
    } else if (events.resized && display_ != nullptr) {
        display_->resized();
    }
}

KeyPress TerminalConsole::poll()
{
    handleEvents();
    present();
    if (keys_.empty()) readKeys();
    if (!keys_.empty()) {
        KeyPress key = keys_.front();
        keys_.pop_front();
        return key;
    }
    if (inputEnded_) throw InputEnded{};
    return {};
}

void TerminalConsole::readKeys()
{
    if (inputEnded_) return;
    if (display_ != nullptr && display_->tooSmall()) {
        // Keys wait for a terminal big enough, but one that went away ends them as a
        // read would, whether or not hang-ups are ignored.
        if (hungUp(Keyboard)) inputEnded_ = true;
        return;
    }
    if (!keysFromTerminal_) {
        if (!readable(Keyboard)) return;
        unsigned char byte = 0;
        const ssize_t n = read(Keyboard, &byte, 1);
        if (n == 1) {
            keys_.push_back(KeyPress::character(byte));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            inputEnded_ = true;
        }
        return;
    }
    const std::int64_t now = monotonicMs();
    std::vector<KeyPress> decoded = decoder_.advance(now);
    if (readable(Keyboard)) {
        char bytes[256];
        const ssize_t n = read(Keyboard, bytes, sizeof bytes);
        if (n > 0) {
            for (KeyPress& key : decoder_.feed(std::string_view(bytes, std::size_t(n)), now))
                decoded.push_back(std::move(key));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            inputEnded_ = true;  // the terminal hung up
            for (KeyPress& key : decoder_.finish())
                decoded.push_back(std::move(key));
        }
    }
    keys_.insert(keys_.end(), decoded.begin(), decoded.end());
}

void TerminalConsole::pause()
{
    // What the loop wrote since its poll is seen (and heard) before the wait.
    present();
    if (!keys_.empty() || inputEnded_) return;
    int timeout = msToNextTick();
    if (auto due = decoder_.decisionTime())
        timeout = int(std::clamp<std::int64_t>(*due - monotonicMs(), 0, timeout));
    pollfd fds[2];
    nfds_t count = 0;
    if (signals_.wakeFd() >= 0) fds[count++] = {signals_.wakeFd(), POLLIN, 0};
    // Too small a terminal is watched for its hang-up only.
    const bool tooSmall = display_ != nullptr && display_->tooSmall();
    fds[count++] = {Keyboard, short(tooSmall ? 0 : POLLIN), 0};
    ::poll(fds, count, timeout);
}

void TerminalConsole::sleepFor(int milliseconds)
{
    const std::int64_t until = monotonicMs() + milliseconds;
    for (std::int64_t left = milliseconds; left > 0; left = until - monotonicMs()) {
        pollfd wake{signals_.wakeFd(), POLLIN, 0};
        ::poll(&wake, wake.fd >= 0 ? 1 : 0, int(left));
        handleEvents();
        present();
    }
}

void TerminalConsole::dropWaitingKeys()
{
    keys_.clear();
    if (!keysFromTerminal_) return;  // redirected keys are not typed ahead
    char bytes[256];
    while (readable(Keyboard) && read(Keyboard, bytes, sizeof bytes) > 0) {
    }
    decoder_.reset();
}

void TerminalConsole::awaitAcknowledgement(const std::function<void()>& onceAwaiting)
{
    present();
    sleepFor(AcknowledgementPauseMs);
    dropWaitingKeys();
    onceAwaiting();
    waitForKey(*this);
    dropWaitingKeys();
}

void TerminalConsole::leaveTerminal()
{
    signals_.disarm();
    if (display_ != nullptr) display_->suspend();
    if (rawKeys_) tcsetattr(Keyboard, TCSANOW, &keyModes_);
}

void TerminalConsole::enterTerminal()
{
    if (display_ != nullptr) {
        display_->resume();
    } else if (rawKeys_) {
        makeKeysRaw();
    }
    armSignals();
}

void TerminalConsole::replaceProcess(const std::string& path)
{
    // Whatever can be told without trying is told before the terminal is touched.
    CompanionProgram program(path);

    present();
    leaveTerminal();
    std::fflush(nullptr);
    std::vector<char*> arguments = arguments_;
    if (arguments.size() == 1) arguments.insert(arguments.begin(), nullptr);
    arguments[0] = const_cast<char*>(path.c_str());
    std::signal(SIGXFSZ, SIG_DFL);
    const int error = program.start(arguments.data());
    std::signal(SIGXFSZ, SIG_IGN);
    enterTerminal();
    present();
    throw handOverError(path, error);
}

}  // namespace tolvane
