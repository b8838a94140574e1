/*
 * Checks when the log's lines reach the stream and how repeated refusals are folded into one.
 * Gathered lines are held until writeOut or flush, and the wake callback tells the owner that
 * something is waiting. Without that mode a line appears at once, but repeats of a refusal are
 * counted and told later. The refusal times are passed in, so no test waits for a minute to pass.
 */
#include "web/state/event_log.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

TEST(EventLogTest, GatheredLinesWaitForTheFlush)
{
    std::ostringstream out;
    EventLog log(out, EventLog::Writes::Gathered);
    // Rises once for each batch: the second line finds one already held, and the first line after
    // writeOut wakes again.
    int woken = 0;
    log.wakeWith([&] { ++woken; });
    log.write("4b", "192.0.2.7", "game started");
    log.write("4b", "192.0.2.8", "game started");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(woken, 1) << "woken by the first line held only";
    log.writeOut();
    EXPECT_EQ(out.str(), "tolvane-web: class 4b: 192.0.2.7: game started\ntolvane-web: class 4b: 192.0.2.8: game started\n");
    log.write({}, "192.0.2.7", "again");
    EXPECT_EQ(woken, 2);
    // The server's own events name no address, and some no class either.
    log.write("4b", {}, "SIGHUP: the class is closed");
    log.write({}, {}, "SIGHUP: read again");
    out.str("");
    log.flush(EventLog::Clock::now());
    EXPECT_EQ(out.str(), "tolvane-web: 192.0.2.7: again\ntolvane-web: class 4b: SIGHUP: the class is closed\n"
                         "tolvane-web: SIGHUP: read again\n");
    // So many that waiting would hold too much: they go out without a flush.
    for (int k = 0; out.str().size() < 100 && k < 10000; ++k) log.write({}, "192.0.2.7", "a line");
    EXPECT_GE(out.str().size(), 100u);
}

TEST(EventLogTest, ARefusalsRepeatsInAMinuteAreOneLine)
{
    std::ostringstream out;
    const EventLog::Clock::time_point start{};
    {
        // The inner block ends the log's life before the last check, since its destructor writes
        // the repeats still held.
        EventLog log(out);
        // The first is written at once and the other 499, up to 4.99 seconds, are only counted.
        for (int k = 0; k < 500; ++k) log.refused({}, "192.0.2.66", "a wrong class code", start + k * 10ms);
        log.refused({}, "192.0.2.7", "a wrong class code", start + 1s);
        log.refused("4b", "192.0.2.66", "the class is full", start + 1s);
        EXPECT_EQ(out.str(),
                  "tolvane-web: 192.0.2.66: refused: a wrong class code\n"
                  "tolvane-web: 192.0.2.7: refused: a wrong class code\n"
                  "tolvane-web: class 4b: 192.0.2.66: refused: the class is full\n");
        out.str("");
        log.flush(start + 30s);
        EXPECT_EQ(out.str(), "") << "the minute is not over";
        // The two refusals that came once had no repeats, so they add no line here.
        log.flush(start + 61s);
        EXPECT_EQ(out.str(), "tolvane-web: 192.0.2.66: refused 499 more times in the minute: a wrong class code\n");
        out.str("");
        // The minute was closed by the flush, so this counts as a first refusal again and is
        // written at once.
        log.refused({}, "192.0.2.66", "a wrong class code", start + 62s);
        log.refused({}, "192.0.2.66", "a wrong class code", start + 63s);
    }
    // The log's end tells what it still held.
    EXPECT_EQ(out.str(),
              "tolvane-web: 192.0.2.66: refused: a wrong class code\n"
              "tolvane-web: 192.0.2.66: refused 1 more time in the minute: a wrong class code\n");
}

}  // namespace
}  // namespace tolvane
