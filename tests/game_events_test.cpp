/*
 * Plays scripted games and direct calls against the game's event lines and compares what comes out
 * with exact text. Keys are queued on a ScriptedConsole, GameDriver runs until they are used up or
 * the game hands over, and a sink collects the lines in order, so an extra, lost or swapped event
 * fails a case. Further down, GameEvents is called without a game to pin the form of single lines,
 * and parseGameArguments is checked as a table. The last part puts EventPipe on real pipes and
 * sockets that are full, closed or slow, where the order of filling, draining and sending again is
 * what is tested.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "console/event_pipe.h"
#include "game/game_driver.h"
#include "game/game_events.h"
#include "game/game_options.h"
#include "scratch_dir.h"
#include "support/game_files.h"
#include "support/recording_sink.h"
#include "support/scripted_console.h"

namespace tolvane {
namespace {

using testing::fameRecord;
using testing::mapWithDone;
using testing::numberedBank;
using testing::rosterRecord;

const std::string Roster = PlayerRoster::FileName;
const std::string Bank = "bnlvl34.dat";
// Built from a list of characters because a string made from a literal would stop at the zero
// byte. The result is two bytes, 0 and 59, which the key loop below turns into one scan code.
const std::string F1 = std::string{'\0', char(59)};

// The events of a whole game, from the title's key until the keys run out.
struct GameCase {
    const char* what;
    std::string roster;  // the roster's bytes before the game
    // A wrong answer in the keys is therefore any number but 42.
    int problems;        // in the level 3-4 bank, all with the answer 42
    std::string keys;    // one key a byte; "\0" and a scan code for a function key
    std::vector<std::string> events;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's title, not its
// raw bytes, which hold control codes.
void PrintTo(const GameCase& c, std::ostream* out) { *out << c.what; }

class GameEventsTest : public testing::ScratchDir, public ::testing::WithParamInterface<GameCase> {};

TEST_P(GameEventsTest, TellsEachStepOfTheGame)
{
    const GameCase& c = GetParam();
    // Both files must be there before the driver runs, since the game reads them as it goes.
    writeBytes(Roster, c.roster);
    writeBytes(Bank, numberedBank(c.problems, "42"));
    testing::ScriptedConsole console;
    // A zero byte takes the byte after it along, so F1 + "y" becomes scan(59) and then key('y'). A
    // zero must therefore be followed by its scan code in a case's keys.
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
        if (c.keys[k] == '\0')
            console.scan(std::uint8_t(c.keys[++k]));
        else
            console.key(std::uint8_t(c.keys[k]));
    }
    testing::RecordingSink sink;
    // Running out of keys is an ordinary end with status 0, which is why each list of events
    // closes with "end" even where the keys stop in the middle of a prompt.
    EXPECT_EQ(GameDriver(console, {}, {&sink, true}).run(), 0);
    EXPECT_EQ(sink.lines, c.events);
}

// Level 3, 1234 points and no problem done: sign-in reports these as "signin 3 1234", and with a
// stored level there is no level choice among the events.
const std::string Kim = rosterRecord("Kim Lund", mapWithDone({}), 1234, '3');

// In the first case the space answers the title, "Zoe" and Enter the name, and the 1 of "141" the
// level, so 41 is the first try. Two backspaces clear it before 42 is typed. The n declines
// another problem and ESC leaves the Hall of Fame for the name prompt, where the keys run out.
// Further down, "\x1b" and "ann" are separate literals because a hex escape would take the a as
// one more digit.
INSTANTIATE_TEST_SUITE_P(
    Turns, GameEventsTest,
    ::testing::Values(
        GameCase{"new player: wrong, right at the second try, no, ESC at the Hall",
                 "",
                 2,
                 " Zoe\r141\r\b\b42\rn\x1b",
                 {"wait key", "wait name", "choice 1 Level 3 - 4", "choice 2 Level 5 - 6", "wait level",
                  "signin 3 0 Zoe", "problem 1", "wait answer f1=skip", "try 1 wrong 0", "try 2 right 450",
                  "wait yesno", "rank 1", "wait hall f1=reset", "wait name", "end"}},
        // Keys that change no wait (editing, passed-over keys) tell nothing.
        GameCase{"found player: a wrong try, F1, another problem, ESC in it",
                 Kim,
                 3,
                 " kim\r1\b3\r" + F1 + "y\x1b",
                 {"wait key", "wait name", "signin 3 1234 kim", "problem 1", "wait answer f1=skip", "try 1 wrong 0",
                  "try 2 skipped 0", "wait yesno", "problem 2", "wait answer f1=skip", "rank 1",
                  "wait hall f1=reset", "end"}},
        GameCase{"five wrong tries give the problem up",
                 Kim,
                 2,
                 " Kim\r1\r2\r3\r4\r5\r",
                 {"wait key", "wait name", "signin 3 1234 Kim", "problem 1", "wait answer f1=skip", "try 1 wrong 0",
                  "try 2 wrong 0", "try 3 wrong 0", "try 4 wrong 0", "try 5 wrong 0", "wait yesno", "end"}},
        GameCase{"the Hall of Fame's reset: F1, no, F1, yes",
                 Kim,
                 2,
                 " Kim\r\x1b" + F1 + "n" + F1 + "y",
                 {"wait key", "wait name", "signin 3 1234 Kim", "problem 1", "wait answer f1=skip", "rank 1",
                  "wait hall f1=reset", "wait reset", "wait hall f1=reset", "wait reset", "reset 3",
                  "wait hall f1=reset", "end"}},
        GameCase{"ESC at the level choice, a name matching two players",
                 rosterRecord("Ann", mapWithDone({}), 0, '3') + rosterRecord("Ann Lee", mapWithDone({}), 0, '5'),
                 2,
                 " Bo\r\x1b" "ann\r",
                 {"wait key", "wait name", "choice 1 Level 3 - 4", "choice 2 Level 5 - 6", "wait level", "wait name",
                  "wait name", "end"}},
        GameCase{"no problem to do, and a total that does not rank",
                 rosterRecord("Kim", mapWithDone({1}), 0, '5'),
                 0,
                 " Kim\r ",
                 {"wait key", "wait name", "signin 5 0 Kim", "wait key", "rank 0", "wait hall f1=reset", "end"}}));

// A hand-over is the game's end: told before the companion program takes over, and
// again when one that fails has shown its report.
TEST(GameEventsHandOver, EndsBeforeTheCompanionTakesOver)
{
    struct Case {
        bool missing;
        bool interactive;
        std::vector<std::string> events;
    };
    // With the companion there, one "end" is told and the game is replaced. With it missing, the
    // failure report follows and "end" comes a second time; only an interactive console also waits
    // for a key in between.
    for (const Case& c : {Case{false, true, {"wait key", "wait name", "end"}},
                          Case{true, false, {"wait key", "wait name", "end", "end"}},
                          Case{true, true, {"wait key", "wait name", "end", "wait key", "end"}}}) {
        testing::ScriptedConsole console;
        // The space passes the title, ESC at the name prompt starts the hand-over, and x is there
        // to answer the report's key wait.
        console.keys(" \x1b" "x");
        console.setCompanionMissing(c.missing);
        console.setInteractive(c.interactive);
        testing::RecordingSink sink;
        GameDriver driver(console, {}, {&sink, true});
        // A hand-over that works does not return, which the scripted console plays by throwing
        // ProcessReplaced. One that fails comes back as status 255. The sink stands outside the
        // driver, so its lines can be read either way.
        if (c.missing)
            EXPECT_EQ(driver.run(), 255);
        else
            EXPECT_THROW(driver.run(), testing::ProcessReplaced);
        EXPECT_EQ(sink.lines, c.events) << "missing " << c.missing << ", interactive " << c.interactive;
    }
}

// The report's key wait is told once its pause is over: a key sent on that news
// would be dropped with the keys typed during the pause.
TEST(GameEventsReport, KeyWaitIsToldAfterThePause)
{
    testing::ScriptedConsole console;
    console.keys(" \x1b" "x");
    console.setCompanionMissing(true);
    console.setInteractive(true);
    testing::RecordingSink sink;
    std::vector<std::string> toldDuringPause;
    // The lines are copied at the moment of the pause because the sink goes on growing. The copy
    // must lack the second "wait key", which the full list checked at the end does have.
    console.onAcknowledgementPause([&] { toldDuringPause = sink.lines; });
    GameDriver driver(console, {}, {&sink, true});
    EXPECT_EQ(driver.run(), 255);
    EXPECT_EQ(toldDuringPause, (std::vector<std::string>{"wait key", "wait name", "end"}));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"wait key", "wait name", "end", "wait key", "end"}));
}

TEST(GameEventsLines, NamesAreUtf8WithoutControlCodesAndLast)
{
    struct Case {
        std::string typed;
        std::string field;
    };
    // Typed bytes are code page 437, so 0x89 becomes the two UTF-8 bytes of ë. Literals such as
    // "\x01" "A" are split because A and B are hex digits and would be read into the escape before
    // them.
    for (const Case& c : {Case{"Zo\x89", "Zo\xC3\xAB"},                     // ë
                          Case{"\x01" "A\x1b\x7F" "B\x1f", "AB"},           // control codes go
                          Case{"Ann  Lee ", "Ann  Lee "},                   // blanks stay
                          Case{" ", " "},                                   // an empty field
                          Case{"\xB0\xDB", "\xE2\x96\x91\xE2\x96\x88"}}) {  // ░█
        testing::RecordingSink sink;
        GameEvents events(&sink);
        events.signedIn('3', 500, c.typed);
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0], "signin 3 500 " + c.field);
    }
}

TEST(GameEventsLines, DamagedLevelsAndScoresStayWithinTheGrammar)
{
    struct Case {
        char level;
        float score;
        const char* line;
    };
    // A level outside the known ones becomes '?', which also keeps a newline stored as a level
    // from breaking the line in two. Scores lose their fraction (12.75 gives 12), minus zero gives
    // a plain 0, and NaN and infinity give 0. The value 1e10 is exact in a float but too large for
    // a 32-bit integer, so a narrower conversion would show here.
    for (const Case& c : {Case{'5', 1e10f, "signin 5 10000000000 N"}, Case{'Q', 300, "signin ? 300 N"},
                          Case{'\n', -50, "signin ? -50 N"}, Case{'3', -0.0f, "signin 3 0 N"},
                          Case{'3', 12.75f, "signin 3 12 N"},
                          Case{'3', std::numeric_limits<float>::quiet_NaN(), "signin 3 0 N"},
                          Case{'3', -std::numeric_limits<float>::infinity(), "signin 3 0 N"}}) {
        testing::RecordingSink sink;
        GameEvents(&sink).signedIn(c.level, c.score, "N");
        EXPECT_EQ(sink.lines, std::vector<std::string>{c.line});
    }
    testing::RecordingSink sink;
    GameEvents(&sink).hallReset('\xFF');
    EXPECT_EQ(sink.lines, std::vector<std::string>{"reset ?"});
}

// A long name is cut so the line keeps to 256 bytes, never inside a character.
TEST(GameEventsLines, ALongNameIsCutWhereACharacterBegins)
{
    // Keeps the line as sent, newline included, so that its full length can be measured. The lines
    // of RecordingSink are compared without one.
    struct Sent final : EventSink {
        void send(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    // "signin 3 0 " takes 11 bytes and the newline 1, which leaves 244 for the name. That is 244
    // times a, or 122 times é (0x82, two bytes in UTF-8). With an a in front, 121 é make 243 bytes
    // and another would not fit, so the line has 255. The odd start moves the cut to the middle of
    // a character.
    for (const std::string& typed : {std::string(300, 'a'), std::string(300, '\x82'), "a" + std::string(300, '\x82')}) {
        Sent sink;
        GameEvents(&sink).signedIn('3', 0, typed);
        ASSERT_EQ(sink.lines.size(), 1u);
        const std::string& line = sink.lines[0];
        EXPECT_LE(line.size(), GameEvents::MostBytes);
        EXPECT_GE(line.size(), GameEvents::MostBytes - 2);
        EXPECT_EQ(line.back(), '\n');
        // Drops the 11 bytes before the name and the newline after it, 12 in all.
        const std::string name = line.substr(11, line.size() - 12);
        EXPECT_EQ(name, GameEvents::nameField(typed).substr(0, name.size()));
        // A UTF-8 lead byte has its top two bits set, so a name ending in one has lost the rest of
        // its character. The check after it asks that a closing continuation byte still has é's
        // lead byte 0xC3 before it.
        EXPECT_NE(name.back() & 0xC0, 0xC0) << "a character cut in two";
        if ((std::uint8_t(name.back()) & 0x80) != 0) {
            EXPECT_EQ(std::uint8_t(name[name.size() - 2]), 0xC3);
        }
    }
}

TEST(GameEventsLines, WithoutASinkNothingIsTold)
{
    GameEvents events;
    events.waitFor(Awaited::Key);
    events.end();
    testing::ScriptedConsole console;
    console.key(' ');
    EXPECT_EQ(GameDriver(console).run(), 0);  // nothing to write to, nothing fails
}

// An eventsFd of -1 means that no descriptor was given. Where error is set, only the message is
// compared and the other fields do not count.
struct ArgumentsCase {
    std::vector<std::string> arguments;
    int eventsFd;
    bool hallReset;
    std::vector<std::string> rest;
    std::string error;
};

// An empty argument is shown as "" so that it can be seen in the test's output.
void PrintTo(const ArgumentsCase& c, std::ostream* out)
{
    for (const std::string& a : c.arguments)
        *out << (a.empty() ? "\"\"" : a) << ' ';
}

class GameArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(GameArguments, TakesTheGameOptionsAndHandsOnTheRest)
{
    const ArgumentsCase& c = GetParam();
    const ParsedArguments parsed = parseGameArguments(c.arguments);
    EXPECT_EQ(parsed.error, c.error);
    if (!c.error.empty())
        return;
    EXPECT_EQ(parsed.options.eventsFd, c.eventsFd);
    EXPECT_EQ(parsed.options.hallResetWhenUnset, c.hallReset);
    EXPECT_EQ(parsed.rest, c.rest);
}

// The program's name stays first in the rest. A "--" is taken away only when it closes a run of
// options; with none before it, it is handed on like an ordinary argument. Descriptor values must
// be a whole number that fits: "3x" fails on what follows the digit, and 99999999999 on its size.
INSTANTIATE_TEST_SUITE_P(
    Options, GameArguments,
    ::testing::Values(
        ArgumentsCase{{"tolvane"}, -1, true, {"tolvane"}, ""},
        ArgumentsCase{{"tolvane", "one", "two"}, -1, true, {"tolvane", "one", "two"}, ""},
        ArgumentsCase{{"tolvane", "--events-fd", "3", "--hall-reset-default", "off", "one"},
                      3, false, {"tolvane", "one"}, ""},
        ArgumentsCase{{"tolvane", "--hall-reset-default", "on", "--events-fd", "7"}, 7, true, {"tolvane"}, ""},
        // Options stand first: later ones are the companion's, as before.
        ArgumentsCase{{"tolvane", "one", "--events-fd", "3"}, -1, true, {"tolvane", "one", "--events-fd", "3"}, ""},
        ArgumentsCase{{"tolvane", "--events-fd", "3", "--", "--events-fd", "4"},
                      3, true, {"tolvane", "--events-fd", "4"}, ""},
        ArgumentsCase{{"tolvane", "--", "one"}, -1, true, {"tolvane", "--", "one"}, ""},
        ArgumentsCase{{"tolvane", "--events-fd"}, -1, true, {}, "--events-fd needs a value"},
        ArgumentsCase{{"tolvane", "--events-fd", "3x"}, -1, true, {}, "--events-fd takes a descriptor's number, not '3x'"},
        ArgumentsCase{{"tolvane", "--events-fd", "-1"}, -1, true, {}, "--events-fd takes a descriptor's number, not '-1'"},
        ArgumentsCase{{"tolvane", "--events-fd", ""}, -1, true, {}, "--events-fd takes a descriptor's number, not ''"},
        ArgumentsCase{{"tolvane", "--events-fd", "99999999999"}, -1, true, {},
                      "--events-fd takes a descriptor's number, not '99999999999'"},
        ArgumentsCase{{"tolvane", "--hall-reset-default", "no"}, -1, true, {},
                      "--hall-reset-default takes on or off, not 'no'"}));

// A pipe's two ends, closed at the end of the test unless taken.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int end : fd)
            if (end >= 0) ::close(end);
    }
    // Gives the write end to the caller and leaves -1 behind, so the destructor does not close a
    // descriptor that now has another owner.
    int take() { return std::exchange(fd[1], -1); }
    std::string drain() const
    {
        std::string got;
        char buffer[4096];
        // The write end is often still open, so a blocking read on an empty pipe would wait
        // forever. With O_NONBLOCK the loop ends when nothing is left. The flag is set on the read
        // end alone and put back afterwards, and the write end's own flags are untouched.
        const int flags = ::fcntl(fd[0], F_GETFL);
        ::fcntl(fd[0], F_SETFL, flags | O_NONBLOCK);
        for (ssize_t n; (n = ::read(fd[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, std::size_t(n));
        ::fcntl(fd[0], F_SETFL, flags);
        return got;
    }
    // The read end, then the write end, as pipe2 fills them; -1 marks one that is not held.
    int fd[2] = {-1, -1};
};

TEST(EventPipe, RefusesDescriptorsThatCannotCarryEvents)
{
    Pipe pipe;
    EXPECT_EQ(EventPipe::unusableBecause(pipe.fd[1]), "");
    EXPECT_EQ(EventPipe::unusableBecause(pipe.fd[0]), "it is not open for writing");
    // These three are refused by number, whatever they are open on.
    for (int terminalOwn : {0, 1, 2})
        EXPECT_EQ(EventPipe::unusableBecause(terminalOwn), "it is the terminal's own");
    // Counts on no descriptor 9999 being open in the test process; the text is the system's own
    // for EBADF.
    EXPECT_EQ(EventPipe::unusableBecause(9999), "Bad file descriptor");
    // A pseudo-terminal stands in for a real one, and O_NOCTTY keeps it from becoming the
    // process's controlling terminal. Where the system gives none, this check is passed over.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0) {
        EXPECT_EQ(EventPipe::unusableBecause(terminal), "it is a terminal");
        ::close(terminal);
    }
}

TEST(EventPipe, WritesWholeLinesAndClosesOnExec)
{
    Pipe pipe;
    ::fcntl(pipe.fd[1], F_SETFD, 0);
    EventPipe events(pipe.take());
    events.send("wait key\n");
    events.send("end\n");
    EXPECT_EQ(pipe.drain(), "wait key\nend\n");
}

// A reader that does not read never holds the game up: what does not fit is dropped
// whole, and lines go again once there is room.
TEST(EventPipe, DropsWhatDoesNotFitAndGoesOnWhenThereIsRoom)
{
    Pipe pipe;
    // The number is kept because take() clears it in the pipe, while the flags of the open
    // descriptor are still to be looked at.
    const int writer = pipe.fd[1];
    ASSERT_GT(::fcntl(writer, F_SETPIPE_SZ, 4096), 0);
    EventPipe events(pipe.take());
    // The pipe was made without O_NONBLOCK, so EventPipe must have set it. Without it the sends
    // below would block for good, as nobody reads until they are done.
    EXPECT_TRUE(::fcntl(writer, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(writer, F_GETFD) & FD_CLOEXEC);
    // At 100 bytes a line, 40 lines fill 4000 of the pipe's 4096 bytes and the next does not fit
    // in the 96 left. A pipe takes a write this short whole or not at all, so what is drained must
    // be a multiple of 100.
    const std::string line = std::string(99, 'x') + "\n";
    for (int k = 0; k < 1000; ++k)
        events.send(line);
    const std::string got = pipe.drain();
    EXPECT_LE(got.size(), 4096u);
    EXPECT_EQ(got.size() % line.size(), 0u) << "a line went in part";
    // A full pipe is no reason to give up: only the lines sent meanwhile are lost, and the next
    // one goes through after the drain.
    EXPECT_TRUE(events.open());
    events.send("end\n");
    EXPECT_EQ(pipe.drain(), "end\n");
}

// A reader that is gone ends the events, not the game: no SIGPIPE kills it or is left
// waiting for it.
TEST(EventPipe, AReaderThatIsGoneEndsTheEventsNotTheGame)
{
    Pipe pipe;
    EventPipe events(pipe.take());
    ::close(std::exchange(pipe.fd[0], -1));
    // With the read end closed this write fails with EPIPE and would raise SIGPIPE, whose default
    // action kills the process.
    events.send("wait key\n");
    EXPECT_FALSE(events.open());
    events.send("end\n");
    // Blocking the signal around the write is not enough, since it would then stay pending and
    // strike once unblocked; the pending set must be free of it.
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    // Ignoring SIGPIPE for the whole process would also pass the checks above, but an ignored
    // signal stays ignored across exec.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the disposition a companion program inherits stays";
}

// A socket may take part of a line; the rest goes before anything else, so no two
// lines mix.
TEST(EventPipe, TheRestOfALineGoesBeforeTheNext)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // Small buffers on both sides make the 400 lines of 251 bytes, about 100 KB, overrun the
    // socket, so that a write can stop partway through a line.
    int size = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    EventPipe events(pair[0]);
    const std::string line = std::string(250, 'y') + "\n";
    for (int k = 0; k < 400; ++k)
        events.send(line);
    std::string got;
    char buffer[65536];
    // MSG_DONTWAIT ends the loop once the socket is empty, though the sender is still open.
    // Emptying it makes room for the held rest of a line, which the next send must put out first.
    for (ssize_t n; (n = ::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        got.append(buffer, std::size_t(n));
    events.send("end\n");
    for (ssize_t n; (n = ::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        got.append(buffer, std::size_t(n));
    ::close(pair[1]);
    // Without this, an empty result would skip the loop below and pass with nothing checked.
    ASSERT_FALSE(got.empty());
    std::size_t at = 0;
    while (at < got.size()) {
        const std::size_t end = got.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        // Each piece up to a newline must be one of the two lines sent. A cut line with "end"
        // joined to it would be neither, and its size is printed to show where it was cut.
        const std::string one = got.substr(at, end - at + 1);
        EXPECT_TRUE(one == line || one == "end\n") << one.size();
        at = end + 1;
    }
}

}  // namespace
}  // namespace tolvane
