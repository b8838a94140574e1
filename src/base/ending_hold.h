#pragma once

namespace tolvane {

// What a program that can be told to end (a hang-up, a termination) offers the code that
// changes its files: while a hold lasts, the ending waits, and it comes as soon as the
// last hold is released. Holds nest. The terminal backend, which owns the signal
// handlers, gives one; where there is none, nothing is held off.
class EndingHold {
public:
    virtual void hold() = 0;
    virtual void release() = 0;

protected:
    ~EndingHold() = default;
};

// One hold for the life of a scope; no hold is none.
class HeldEnding {
public:
    explicit HeldEnding(EndingHold* hold) : hold_(hold)
    {
        if (hold_) hold_->hold();
    }
    ~HeldEnding()
    {
        if (hold_) hold_->release();
    }
    HeldEnding(const HeldEnding&) = delete;
    HeldEnding& operator=(const HeldEnding&) = delete;

private:
    EndingHold* hold_;
};

}  // namespace tolvane
