/*
 * Checks the JSON that lists a class's running games. Statuses are built by passing event lines
 * through parseGameEvent and apply, then nowPlayingJson's whole text is compared, so key order
 * counts too. The second test takes jsonString alone through the characters that need escaping.
 */
#include "web/pages/now_playing.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

TEST(NowPlaying, ListsEachGameWithNullsUntilAPlayerSignsIn)
{
    // One clock reading serves both lastKey and the call, so the idle times come out as exactly 75
    // and 2 seconds however slowly the test runs.
    const auto now = GameStatus::Clock::now();
    LiveGame title{1, {}, false};
    title.status.apply(*parseGameEvent("wait key"));
    title.status.lastKey = now - 75s;
    title.status.connected = true;
    LiveGame playing{4, {}, true};
    // Both tries count, wrong or right, and the points shown are the 450 of the last try, not the
    // 900 in the signin line.
    for (const char* line : {"wait name", "signin 5 900 Zo\xc3\xab", "problem 3", "wait answer f1=skip", "try 1 wrong 0",
                             "try 2 right 450"})
        playing.status.apply(*parseGameEvent(line));
    playing.status.lastKey = now - 2s;
    EXPECT_EQ(nowPlayingJson("4b", {title, playing}, now),
              "{\"class\":\"4b\",\"games\":["
              "{\"game\":1,\"doing\":\"at the title\",\"name\":null,\"level\":null,\"problem\":null,\"tries\":0,"
              "\"points\":0,\"idleSeconds\":75,\"connected\":true,\"watched\":false},"
              "{\"game\":4,\"doing\":\"answering\",\"name\":\"Zo\xc3\xab\",\"level\":\"Level 5 - 6\",\"problem\":3,"
              "\"tries\":2,\"points\":450,\"idleSeconds\":2,\"connected\":false,\"watched\":true}]}");
    EXPECT_EQ(nowPlayingJson("4b", {}, now), "{\"class\":\"4b\",\"games\":[]}");
}

TEST(NowPlaying, ANameCannotBreakOutOfItsString)
{
    // A child may type any name; the teacher's page must still read the list.
    struct Case {
        const char* text;
        const char* json;
    };
    // Escaping <, > and & goes beyond what JSON needs: the text then cannot close a script element
    // if it stands inside one. UTF-8 bytes pass unchanged.
    for (const Case& c : {Case{"Ann \"A\" Lee", "\"Ann \\\"A\\\" Lee\""}, Case{"back\\slash", "\"back\\\\slash\""},
                          Case{"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
                          Case{"tab\there\x7f", "\"tab\\u0009here\\u007f\""}, Case{"Zo\xc3\xab", "\"Zo\xc3\xab\""}})
        EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace tolvane
