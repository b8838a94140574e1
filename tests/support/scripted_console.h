#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "console/console.h"

namespace tolvane::testing {

// A clock the test sets and moves.
class ManualClock final : public GameClock {
public:
    LocalTime now() const override { return time_; }
    void set(const LocalTime& time) { time_ = time; }
    void advanceHundredths(long hundredths);

private:
    LocalTime time_{2026, 12, 22, 10, 0, 0, 0};
};

// Thrown by replaceProcess: the test sees the hand-over as the end of the run.
struct ProcessReplaced {
    std::string path;
};

// A console for playing whole games in-process: scripted keys, a clock that moves
// only while the game pauses, and the screen as a plain grid.
class ScriptedConsole final : public Console {
public:
    // A pause in the script: the game waits this many seconds with no key.
    struct Wait {
        int seconds;
    };
    // Something that happens elsewhere while the game waits at this point of the
    // script, such as another program changing a file.
    using Action = std::function<void()>;
    using Step = std::variant<KeyPress, Wait, Action>;

    ScriptedConsole& key(std::uint8_t code);
    ScriptedConsole& keys(const std::string& typed);  // one key per byte
    ScriptedConsole& scan(std::uint8_t scanCode);      // 0 and a scan code
    ScriptedConsole& wait(int seconds);
    ScriptedConsole& then(Action action);

    TextScreen& screen() override { return screen_; }
    GameClock& clock() override { return clock_; }
    ChanceSource& chance() override { return chance_; }
    KeyPress poll() override;
    void pause() override;
    bool interactive() const override { return interactive_; }
    [[noreturn]] void replaceProcess(const std::string& path) override;
    void awaitAcknowledgement(const std::function<void()>& onceAwaiting) override;

    void setInteractive(bool interactive) { interactive_ = interactive; }
    // Makes replaceProcess fail as it does when the program file is missing.
    void setCompanionMissing(bool missing) { companionMissing_ = missing; }
    // Runs during the report's pause, before waiting keys are dropped.
    void onAcknowledgementPause(std::function<void()> look) { onPause_ = std::move(look); }
    // Runs at the moment of the hand-over, to look at what the game left open then.
    void onReplaceProcess(std::function<void()> look) { onReplace_ = std::move(look); }
    ManualClock& manualClock() { return clock_; }
    int beeps() const { return beeps_; }
    // Row text with codes shown as Latin-1 bytes; trailing blanks kept.
    std::string row(int row) const { return screen_.rowCodes(row); }
    std::size_t stepsLeft() const { return script_.size(); }
    std::vector<std::string> acknowledgements;  // screens seen at each key wait

private:
    TextScreen screen_;
    ManualClock clock_;
    ChanceSource chance_;
    std::deque<Step> script_;
    bool interactive_ = false;
    bool companionMissing_ = false;
    std::function<void()> onReplace_;
    std::function<void()> onPause_;
    int beeps_ = 0;
    int waitedHundredths_ = 0;
};

}  // namespace tolvane::testing
