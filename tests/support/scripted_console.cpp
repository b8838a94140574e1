/*
 * Plays a queue of keys, waits and actions to the game in place of a real keyboard and clock.
 * poll() consumes keys and actions, while a wait at the front yields no key until enough calls of
 * pause() have used it up. Time moves only with keys and pauses, so runs repeat exactly, and
 * asking for input from an empty queue throws InputEnded.
 */
#include "support/scripted_console.h"

#include <utility>

#include "base/run_time_error.h"

namespace tolvane::testing {

void ManualClock::advanceHundredths(long hundredths)
{
    long total = ((time_.hour * 60L + time_.minute) * 60L + time_.second) * 100L + time_.hundredths + hundredths;
    // Wraps at midnight: 23:59:59.99 plus 1 makes 8,640,000 hundredths, which becomes 0, or
    // 00:00:00.00.
    total %= 24L * 3600L * 100L;
    time_.hundredths = int(total % 100);
    time_.second = int(total / 100 % 60);
    time_.minute = int(total / 6000 % 60);
    time_.hour = int(total / 360000);
}

ScriptedConsole& ScriptedConsole::key(std::uint8_t code)
{
    script_.emplace_back(KeyPress::character(code));
    return *this;
}

ScriptedConsole& ScriptedConsole::keys(const std::string& typed)
{
    for (char c : typed)
        key(std::uint8_t(c));
    return *this;
}

ScriptedConsole& ScriptedConsole::scan(std::uint8_t scanCode)
{
    script_.emplace_back(KeyPress::scan(scanCode));
    return *this;
}

ScriptedConsole& ScriptedConsole::wait(int seconds)
{
    script_.emplace_back(Wait{seconds});
    return *this;
}

ScriptedConsole& ScriptedConsole::then(Action action)
{
    script_.emplace_back(std::move(action));
    return *this;
}

KeyPress ScriptedConsole::poll()
{
    // Collected before the end of the script is tested, so the last beeps count too.
    beeps_ += screen_.takeBeeps();
    if (script_.empty())
        throw InputEnded{};
    if (auto* action = std::get_if<Action>(&script_.front())) {
        // Moved out and removed before it runs, so the action may itself queue further steps.
        Action run = std::move(*action);
        script_.pop_front();
        run();
        return {};
    }
    if (auto* key = std::get_if<KeyPress>(&script_.front())) {
        KeyPress k = *key;
        script_.pop_front();
        // Each key takes a hundredth of a second of the game's time.
        clock_.advanceHundredths(1);
        return k;
    }
    return {};
}

void ScriptedConsole::pause()
{
    if (script_.empty())
        throw InputEnded{};
    auto* wait = std::get_if<Wait>(&script_.front());
    // With a key or an action next, the pause takes no time.
    if (!wait)
        return;
    // A pause lasts a quarter of a second, so the game polls several times a second.
    clock_.advanceHundredths(25);
    waitedHundredths_ += 25;
    // A wait of 1 second takes four pauses of 25.
    if (waitedHundredths_ >= wait->seconds * 100) {
        waitedHundredths_ = 0;
        script_.pop_front();
    }
}

void ScriptedConsole::replaceProcess(const std::string& path)
{
    // The hook runs before either throw, so it sees the state at the handover.
    if (onReplace_)
        onReplace_();
    if (companionMissing_)
        throw RunTimeError(ErrorCode::FileNotFound);
    throw ProcessReplaced{path};
}

void ScriptedConsole::awaitAcknowledgement(const std::function<void()>& onceAwaiting)
{
    std::string shown;
    for (int r = 1; r <= TextScreen::Rows; ++r)
        shown += screen_.rowCodes(r) + "\n";
    acknowledgements.push_back(shown);
    if (onPause_) onPause_();
    // Drops every waiting key but one, as the report's wait does.
    while (!script_.empty() && std::holds_alternative<Wait>(script_.front()))
        script_.pop_front();
    // Called before the queue is tested, so it can still supply the key.
    onceAwaiting();
    if (script_.empty())
        throw InputEnded{};
    script_.pop_front();
}

}  // namespace tolvane::testing
