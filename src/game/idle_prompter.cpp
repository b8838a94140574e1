/*
 * Counts changes of the clock's seconds digits and writes a message when the count reaches a
 * threshold. restart() takes the digits that poll() compares with, so it comes before the first
 * poll and again whenever the count should begin anew. A message stays on its row, as nothing here
 * wipes it.
 */
#include "game/idle_prompter.h"

namespace tolvane {

namespace {

constexpr int MessageRow = 24;
constexpr int MessageColumn = 20;
constexpr int FirstThreshold = 60;
constexpr int LastThreshold = 240;

// A message every 30 counted seconds from 60 to 240.
bool isThreshold(int count)
{
    return count >= FirstThreshold && count <= LastThreshold && count % 30 == 0;
}

}  // namespace

std::string IdlePrompter::secondsNow() const
{
    return clock_.timeText().substr(6, 2);
}

void IdlePrompter::restart()
{
    idleCount_ = 0;
    shown_ = false;
    lastSeconds_ = secondsNow();
}

void IdlePrompter::poll()
{
    std::string seconds = secondsNow();
    // Polls within one second count once, and so does a jump: from "10" to "13" adds one.
    if (seconds != lastSeconds_) {
        // Past the last message the count only has to stay past it.
        if (idleCount_ <= LastThreshold)
            ++idleCount_;
        lastSeconds_ = seconds;
        shown_ = false;
    }
    // shown_ keeps further polls in the same second from beeping and writing again. The count
    // rests at 241, which is no threshold, so silence follows the last message.
    if (!shown_ && isThreshold(idleCount_))
        show(idleCount_);
}

void IdlePrompter::show(int threshold)
{
    screen_.setColours(15, 1);
    screen_.beep();
    screen_.locate(MessageRow, MessageColumn);
    switch (threshold) {
    case 60:
        screen_.write("Hello? Is anyone out there?");
        break;
    case 90:
        screen_.write("Are you still there ");
        screen_.write(playerName_);
        screen_.write("? ");
        break;
    case 120:
        screen_.write("This isn't a whole lot of fun you know!                 ");
        break;
    case 150:
        screen_.write("Is it lunch time and nobody bothered to tell me?        ");
        break;
    case 180:
        screen_.write("I'm wasting an awful lot of electricity here!           ");
        break;
    case 210:
        screen_.write("You do know my memory chips are growing old, don't you? ");
        break;
    case 240:
        screen_.write("I'm going to take a nap. Wake me up when you're ready.  ");
        break;
    }
    shown_ = true;
}

}  // namespace tolvane
