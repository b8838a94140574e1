#include "web/games/game_table.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "scratch_dir.h"
#include "web/net/orderly_stop.h"
#include "web/protocol/frame.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// A game that says it is ready, echoes one line back and ends well.
constexpr const char* FakeGame = "#!/bin/sh\nprintf 'ready\\n'\nread line\nprintf 'got %s\\n' \"$line\"\nexit 0\n";

// A page: what it was shown, and how its game left it.
class Page : public GameViewer {
public:
    explicit Page(boost::asio::io_context& io) : io_(io) {}

    void showOutput(std::string_view bytes, std::function<void()> sent) override
    {
        shown.append(bytes);
        boost::asio::post(io_, std::move(sent));
    }
    void showState(std::string_view state) override { states.emplace_back(state); }
    void showWatched(bool on) override { watched.push_back(on); }
    void gameEnded(std::string_view reason) override { ended = reason; }
    void gameTaken() override { taken = true; }

    std::string shown;
    std::vector<std::string> states;
    std::vector<bool> watched;
    std::string ended;
    bool taken = false;

private:
    boost::asio::io_context& io_;
};

// A teacher who watches: what the game showed them, and how it left them.
class Watcher : public GameWatcher {
public:
    void watchOutput(std::string_view bytes) override { shown.append(bytes); }
    void gameEnded(std::string_view reason) override { ended = reason; }

    std::string shown;
    std::string ended;
};

class GameTableTest : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        writeGame(FakeGame);
        launch_ = {dir() / "game", dir()};
    }

    void writeGame(const std::string& script)
    {
        const std::filesystem::path program = dir() / "game";
        std::ofstream(program) << script;
        ::chmod(program.c_str(), 0700);
    }

    GameTable& table(GameLimits limits = {2, 3, 5s})
    {
        table_.emplace(io_, std::vector<PlayedClass>{{"4b", launch_, ".-/:"}, {"5a", launch_, "/"}}, limits,
                       children_, log_);
        return *table_;
    }

    std::shared_ptr<Page> page() { return std::make_shared<Page>(io_); }

    // Runs the loop until `done` holds; false when 5 s pass first.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            io_.run_one_for(10ms);
        }
        return true;
    }

    std::shared_ptr<Game> joined(const std::string& session, const std::shared_ptr<Page>& viewer,
                                 const std::string& browser = {})
    {
        auto result = table_->join(session, viewer, "192.0.2.7", std::chrono::steady_clock::now(), browser);
        if (auto* refusal = std::get_if<GameRefusal>(&result)) {
            ADD_FAILURE() << "refused: " << refusal->frame.substr(1);
            return nullptr;
        }
        return std::get<std::shared_ptr<Game>>(result);
    }

    std::string refusal(const std::string& session, const std::string& browser = {})
    {
        auto result = table_->join(session, page(), "192.0.2.7", std::chrono::steady_clock::now(), browser);
        return std::holds_alternative<GameRefusal>(result) ? std::get<GameRefusal>(result).frame : "a game";
    }

    std::string session(std::size_t classIndex) { return *children_.open(classIndex, std::chrono::steady_clock::now()); }

    boost::asio::io_context io_;
    GameLaunch launch_;
    std::ostringstream logged_;
    EventLog log_{logged_};
    SessionTable children_{std::chrono::hours(1), 100};
    std::optional<GameTable> table_;
};

TEST_F(GameTableTest, AGameRunsForItsSessionUntilItsProgramEnds)
{
    table();
    const std::string child = session(0);
    auto viewer = page();
    std::shared_ptr<Game> game = joined(child, viewer);
    ASSERT_TRUE(game);
    EXPECT_EQ(table_->running(), 1);
    ASSERT_TRUE(runUntil([&] { return viewer->shown.find("ready") != std::string::npos; })) << viewer->shown;

    bool typed = false;
    game->type("7\r", [&] { typed = true; });
    ASSERT_TRUE(runUntil([&] { return !viewer->ended.empty(); })) << viewer->shown;
    EXPECT_TRUE(typed);
    EXPECT_NE(viewer->shown.find("got 7"), std::string::npos);
    EXPECT_EQ(viewer->ended, "over");
    EXPECT_EQ(table_->running(), 0);
    // The table lets the session go on the loop's next turn, not inside the game's call.
    EXPECT_TRUE(runUntil([&] { return table_->sessions() == 0; }));
    EXPECT_NE(logged_.str().find("class 4b: 192.0.2.7: game ended (over)"), std::string::npos);

    // A session whose game ended gets a new one.
    auto again = page();
    std::shared_ptr<Game> next = joined(child, again);
    ASSERT_TRUE(next);
    EXPECT_NE(next->pid(), game->pid());
}

TEST_F(GameTableTest, RefusesAConnectionWithoutASessionOrPastTheLimits)
{
    table({1, 2, 5s});
    EXPECT_EQ(refusal("not-a-session"), encodeFrame(FrameType::Ended, "expired"));

    auto first = page();
    ASSERT_TRUE(joined(session(0), first));
    // One game at once in a class...
    EXPECT_EQ(refusal(session(0)), encodeFrame(FrameType::Refused, "full"));
    auto second = page();
    ASSERT_TRUE(joined(session(1), second));
    // Stopped, the table hangs every game up and starts no more.
    table_->stop();
    ASSERT_TRUE(runUntil([&] { return table_->running() == 0; }));
    EXPECT_EQ(first->ended, "server");
    EXPECT_EQ(second->ended, "server");
    EXPECT_EQ(refusal(session(1)), encodeFrame(FrameType::Ended, "server"));
    EXPECT_NE(logged_.str().find("refused: the class is full"), std::string::npos);
}

TEST_F(GameTableTest, AnAddressThatHasItsGamesIsToldSoAndNotThatTheClassIsFull)
{
    table({5, 5, 5s, 1});
    auto first = page();
    ASSERT_TRUE(joined(session(0), first));
    EXPECT_EQ(refusal(session(0)), encodeFrame(FrameType::Refused, "place"));
    EXPECT_NE(logged_.str().find("192.0.2.7: refused: this address has its games"), std::string::npos);
}

TEST_F(GameTableTest, TheServersLimitCountsEveryClass)
{
    table({5, 1, 5s});
    auto first = page();
    ASSERT_TRUE(joined(session(0), first));
    EXPECT_EQ(refusal(session(1)), encodeFrame(FrameType::Refused, "full"));
    EXPECT_NE(logged_.str().find("class 5a: 192.0.2.7: refused: the server is full"), std::string::npos);
}

TEST_F(GameTableTest, APageThatComesBackInTimeGetsItsGameAndWhatItWrote)
{
    table();
    const std::string child = session(0);
    auto gone = page();
    std::shared_ptr<Game> game = joined(child, gone);
    ASSERT_TRUE(runUntil([&] { return gone->shown.find("ready") != std::string::npos; }));
    game->detach(*gone);
    gone.reset();
    game->type("5\r", [] {});

    auto back = page();
    EXPECT_EQ(joined(child, back), game);
    EXPECT_EQ(table_->running(), 1);
    ASSERT_TRUE(runUntil([&] { return back->shown.find("got 5") != std::string::npos; })) << back->shown;
    EXPECT_NE(logged_.str().find("game resumed"), std::string::npos);
}

TEST_F(GameTableTest, ASecondPageOfTheSessionTakesTheGameOver)
{
    table();
    const std::string child = session(1);
    auto first = page();
    std::shared_ptr<Game> game = joined(child, first);
    auto second = page();
    EXPECT_EQ(joined(child, second), game);
    EXPECT_TRUE(first->taken);
    EXPECT_FALSE(second->taken);
    ASSERT_TRUE(runUntil([&] { return second->shown.find("ready") != std::string::npos; }));
    // Another session has a game of its own.
    auto other = page();
    EXPECT_NE(joined(session(1), other), game);
}

// A browser that signs in again (a second session) gets no second game while its first
// plays, as a full class refuses; its own session still comes back to its game.
TEST_F(GameTableTest, ABrowserHasOneGameWhicheverSessionAsksForIt)
{
    table({5, 5, 5s});
    const std::string first = session(0);
    auto page1 = page();
    std::shared_ptr<Game> game = joined(first, page1, "browser-a");
    ASSERT_TRUE(game);
    const std::string second = session(0);
    EXPECT_EQ(refusal(second, "browser-a"), encodeFrame(FrameType::Refused, "browser"));
    EXPECT_EQ(refusal(session(1), "browser-a"), encodeFrame(FrameType::Refused, "browser"));
    EXPECT_NE(logged_.str().find("refused: this browser has its game"), std::string::npos);
    auto back = page();
    EXPECT_EQ(joined(first, back, "browser-a"), game);
    // Other browsers, and a page without a known browser, are not held to it.
    auto other = page();
    EXPECT_TRUE(joined(session(0), other, "browser-b"));
    auto unknown = page();
    EXPECT_TRUE(joined(session(0), unknown));

    // Once the game ends, the browser may start one again.
    game->type("1\r", [] {});
    ASSERT_TRUE(runUntil([&] { return !back->ended.empty(); })) << back->shown;
    auto again = page();
    EXPECT_TRUE(joined(second, again, "browser-a"));
}

TEST_F(GameTableTest, AGameWithoutItsPageIsHungUpWhenTheGraceRunsOut)
{
    table({2, 3, 300ms});
    const std::string child = session(0);
    auto viewer = page();
    std::shared_ptr<Game> game = joined(child, viewer);
    game->detach(*viewer);
    const auto left = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return table_->running() == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - left, 300ms);
    EXPECT_TRUE(viewer->ended.empty());  // it had gone
    EXPECT_NE(logged_.str().find("game ended (expired)"), std::string::npos);
    EXPECT_TRUE(runUntil([&] { return table_->sessions() == 0; }));
}

// A game that tells of its descriptors and arguments on its terminal, and says its
// events as the real one does, waiting for a key between them.
constexpr const char* EventfulGame =
    "#!/bin/sh\n"
    "printf 'args %s\\n' \"$*\"\n"
    "printf 'fds %s\\n' \"$(ls /proc/$$/fd | sort -n | tr '\\n' ' ')\"\n"
    "printf 'wait key\\n' >&3\n"
    "read line\n"
    "printf 'wait name\\nchoice 1 Level 3 - 4\\nchoice 2 Level 5 - 6\\nwait level\\n' >&3\n"
    "read line\n"
    "printf 'signin 3 0 Zo\\303\\253\\nproblem 4\\nwait answer f1=skip\\n' >&3\n"
    "read line\n"
    "printf 'try 1 wrong 0\\ntry 2 right 450\\nwait yesno\\nreset 3\\nnot an event\\n' >&3\n"
    "read line\n"
    "exit 0\n";

TEST_F(GameTableTest, TheGamesEventsMakeItsStatusAndThePagesState)
{
    writeGame(EventfulGame);
    table();
    const std::string child = session(0);
    auto viewer = page();
    std::shared_ptr<Game> game = joined(child, viewer);
    ASSERT_TRUE(game);
    ASSERT_TRUE(runUntil([&] { return viewer->states.size() == 1; }));
    EXPECT_EQ(viewer->states[0], "wait key");
    // Its command line is the server's own, and it has the terminal, its standard
    // error, its events and nothing else (the 3 is ls's own directory).
    ASSERT_TRUE(runUntil([&] { return viewer->shown.find("fds ") != std::string::npos; }));
    EXPECT_NE(viewer->shown.find("args --events-fd 3 --hall-reset-default off\r\n"), std::string::npos)
        << viewer->shown;
    EXPECT_NE(viewer->shown.find("fds 0 1 2 3 "), std::string::npos) << viewer->shown;
    EXPECT_EQ(viewer->shown.find("fds 0 1 2 3 4 5"), std::string::npos) << viewer->shown;

    // Of the waits read at once, the page hears the last: the one the game is at.
    game->type("\r", [] {});
    ASSERT_TRUE(runUntil([&] { return viewer->states.size() == 2; }));
    EXPECT_EQ(viewer->states[1], "wait level\nchoice 1 Level 3 - 4\nchoice 2 Level 5 - 6");
    game->type("1\r", [] {});
    ASSERT_TRUE(runUntil([&] { return viewer->states.size() == 3; }));
    EXPECT_EQ(viewer->states[2], "wait answer f1=skip\npad .-/:");
    game->type("17\r", [] {});
    ASSERT_TRUE(runUntil([&] { return viewer->states.size() == 4; }));
    EXPECT_EQ(viewer->states[3], "wait yesno");

    const std::vector<LiveGame> live = table_->liveGames(0);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].number, game->number());
    EXPECT_EQ(live[0].status.name, "Zo\xc3\xab");
    EXPECT_EQ(live[0].status.level, '3');
    EXPECT_EQ(live[0].status.problem, 4u);
    EXPECT_EQ(live[0].status.tries, 2u);
    EXPECT_EQ(live[0].status.points, 450u);
    EXPECT_TRUE(live[0].status.connected);
    EXPECT_TRUE(table_->liveGames(1).empty());
    EXPECT_NE(logged_.str().find("class 4b: 192.0.2.7: a child reset the Hall of Fame of Level 3 - 4"),
              std::string::npos)
        << logged_.str();

    // A page that comes back is told again what the game waits for; one gone is waited for.
    game->detach(*viewer);
    EXPECT_FALSE(table_->liveGames(0)[0].status.connected);
    auto back = page();
    EXPECT_EQ(joined(child, back), game);
    ASSERT_EQ(back->states.size(), 1u);
    EXPECT_EQ(back->states[0], "wait yesno");
    // The events never reach the terminal.
    EXPECT_EQ(viewer->shown.find("wait"), std::string::npos) << viewer->shown;
}

TEST_F(GameTableTest, AGameThatFailsHasItsLastErrorLineLogged)
{
    writeGame("#!/bin/sh\nprintf 'on screen\\n'\nprintf 'a warning\\ntolvane: Path/File access error: bnlvl34.scr\\n\\n' >&2\n"
              "exit 1\n");
    table();
    auto viewer = page();
    ASSERT_TRUE(joined(session(0), viewer));
    ASSERT_TRUE(runUntil([&] { return !viewer->ended.empty(); }));
    EXPECT_EQ(viewer->ended, "error");
    EXPECT_NE(logged_.str().find("class 4b: 192.0.2.7: game ended (error): tolvane: Path/File access error: bnlvl34.scr\n"),
              std::string::npos)
        << logged_.str();
    // Its standard error is the server's to read, not the child's.
    EXPECT_EQ(viewer->shown.find("warning"), std::string::npos) << viewer->shown;
    EXPECT_EQ(viewer->shown.find("tolvane:"), std::string::npos) << viewer->shown;
}

TEST_F(GameTableTest, AFloodOfErrorOutputStillLogsItsLastLine)
{
    // A game that floods its standard error cannot make the server keep it all, and
    // its last line still reaches the log.
    writeGame("#!/bin/sh\nyes 'noise noise noise' | head -c 1000000 >&2\nprintf '\\nthe last line\\n' >&2\nexit 3\n");
    table();
    auto viewer = page();
    ASSERT_TRUE(joined(session(0), viewer));
    ASSERT_TRUE(runUntil([&] { return !viewer->ended.empty(); }));
    EXPECT_NE(logged_.str().find("game ended (error): the last line\n"), std::string::npos) << logged_.str();
}

TEST_F(GameTableTest, AWatcherSeesTheScreenAndThePageIsToldItIsWatched)
{
    writeGame("#!/bin/sh\nprintf 'ready\\n'\nwhile read line; do printf 'got %s\\n' \"$line\"; done\n");
    table();
    const std::string child = session(0);
    auto viewer = page();
    std::shared_ptr<Game> game = joined(child, viewer);
    ASSERT_TRUE(runUntil([&] { return viewer->shown.find("ready") != std::string::npos; }));
    EXPECT_EQ(table_->gameToWatch(1, game->number()), nullptr) << "another class's teacher";
    EXPECT_EQ(table_->gameToWatch(0, game->number() + 1), nullptr);
    ASSERT_EQ(table_->gameToWatch(0, game->number()), game);

    auto first = std::make_shared<Watcher>();
    auto second = std::make_shared<Watcher>();
    game->watch(first);
    game->watch(second);
    EXPECT_EQ(viewer->watched, std::vector<bool>{true});
    EXPECT_TRUE(table_->liveGames(0)[0].watched);
    game->type("12\r", [] {});
    ASSERT_TRUE(runUntil([&] { return second->shown.find("got 12") != std::string::npos; }));
    EXPECT_NE(first->shown.find("got 12"), std::string::npos);
    EXPECT_NE(viewer->shown.find("got 12"), std::string::npos);

    // The page that comes back is told too; the last watcher's going ends it.
    game->detach(*viewer);
    auto back = page();
    joined(child, back);
    EXPECT_EQ(back->watched, std::vector<bool>{true});
    game->unwatch(*first);
    EXPECT_EQ(back->watched, std::vector<bool>{true});
    // A watcher's socket lets the game go as it is destroyed, its last holder gone.
    Watcher* last = second.get();
    second.reset();
    game->unwatch(*last);
    EXPECT_EQ(back->watched, (std::vector<bool>{true, false}));

    // While the page is away, a watcher still sees what the game writes.
    auto third = std::make_shared<Watcher>();
    game->watch(third);
    game->detach(*back);
    game->type("34\r", [] {});
    ASSERT_TRUE(runUntil([&] { return third->shown.find("got 34") != std::string::npos; })) << third->shown;
    table_->stop();
    ASSERT_TRUE(runUntil([&] { return !third->ended.empty(); }));
    EXPECT_EQ(third->ended, "server");
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// A page that holds each OUTPUT's `sent` until it is let go, as a slow browser does.
class SlowPage : public Page {
public:
    using Page::Page;
    void showOutput(std::string_view bytes, std::function<void()> sent) override
    {
        shown.append(bytes);
        pending.push_back(std::move(sent));
    }
    void letGo()
    {
        for (auto& sent : std::exchange(pending, {})) sent();
    }
    std::vector<std::function<void()>> pending;
};

TEST_F(GameTableTest, TheGamesOutputIsReadOnlyAsFastAsItsPageTakesIt)
{
    // A megabyte at once, then a last word.
    writeGame("#!/bin/sh\nhead -c 1000000 /dev/zero | tr '\\0' x\nprintf 'all out\\n'\nsleep 5\n");
    table();
    auto viewer = std::make_shared<SlowPage>(io_);
    auto result = table_->join(session(0), viewer, "192.0.2.7", std::chrono::steady_clock::now());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Game>>(result));
    ASSERT_TRUE(runUntil([&] { return !viewer->pending.empty(); }));
    const auto start = std::chrono::steady_clock::now();
    runUntil([&] { return std::chrono::steady_clock::now() - start > 300ms; });
    // One read is on its way and nothing more is taken from the game meanwhile.
    EXPECT_EQ(viewer->pending.size(), 1u);
    EXPECT_LE(viewer->shown.size(), 16384u);
    ASSERT_TRUE(runUntil([&] {
        viewer->letGo();
        return viewer->shown.find("all out") != std::string::npos;
    }));
    EXPECT_EQ(std::count(viewer->shown.begin(), viewer->shown.end(), 'x'), 1000000);
}

TEST_F(GameTableTest, TypingWaitsForTheGameToTakeItAndTwoTypistsShareOneQueue)
{
    // A game that reads nothing for a while, then everything, and says how many kinds
    // of piece came: each typist's piece is one letter, so a piece torn by another's
    // write makes a kind of its own.
    writeGame("#!/bin/sh\nstty raw -echo\nprintf 'ready\\n'\nsleep 1\n"
              "printf 'kinds %s\\n' \"$(head -c 400000 | fold -w 4000 | sort -u | wc -l)\"\nsleep 5\n");
    table();
    const std::string child = session(0);
    auto first = page();
    std::shared_ptr<Game> game = joined(child, first);
    ASSERT_TRUE(runUntil([&] { return first->shown.find("ready") != std::string::npos; }));

    // Two pages of the session type at once, each its next piece only once the game has
    // the last (as the game's socket does): an old tab and the one that takes over.
    constexpr int Pieces = 50;
    int done[2] = {0, 0};
    std::function<void(int)> typeOn = [&](int typist) {
        if (done[typist] == Pieces) return;
        game->type(std::string(4000, typist == 0 ? 'a' : 'b'), [&, typist] {
            ++done[typist];
            typeOn(typist);
        });
    };
    typeOn(0);
    auto second = page();
    EXPECT_EQ(joined(child, second), game);
    typeOn(1);
    const auto start = std::chrono::steady_clock::now();
    runUntil([&] { return std::chrono::steady_clock::now() - start > 500ms; });
    // The terminal holds a few pieces at most while the game reads none.
    EXPECT_LT(done[0] + done[1], Pieces) << done[0] << " and " << done[1];
    ASSERT_TRUE(runUntil([&] { return second->shown.find("kinds ") != std::string::npos; })) << second->shown;
    EXPECT_EQ(done[0], Pieces);
    EXPECT_EQ(done[1], Pieces);
    // Every piece whole: no two writes were in flight at once.
    EXPECT_NE(second->shown.find("kinds 2\n"), std::string::npos) << second->shown;
}

TEST_F(GameTableTest, ASessionEndedWhileItsGamePlaysKeepsTheGameAndGetsNoOther)
{
    writeGame("#!/bin/sh\nprintf 'ready\\n'\nread line\nexit 0\n");
    table();
    const std::string child = session(0);
    auto viewer = page();
    std::shared_ptr<Game> game = joined(child, viewer);
    ASSERT_TRUE(runUntil([&] { return viewer->shown.find("ready") != std::string::npos; }));
    children_.endClass(0);
    // Its page comes back to the same game...
    game->detach(*viewer);
    auto back = page();
    EXPECT_EQ(joined(child, back), game);
    // ... which ends as it would; then the session is gone.
    game->type("\r", [] {});
    ASSERT_TRUE(runUntil([&] { return !back->ended.empty(); }));
    EXPECT_EQ(back->ended, "over");
    EXPECT_EQ(refusal(child), encodeFrame(FrameType::Ended, "expired"));
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool GamesFiltered = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool GamesFiltered = false;
#else
constexpr bool GamesFiltered = true;
#endif
#else
constexpr bool GamesFiltered = true;
#endif

TEST_F(GameTableTest, AGameMayNeitherOpenASocketNorSignalTheServer)
{
    if (!GamesFiltered) GTEST_SKIP() << "the sanitizer build runs its games unfiltered";
    // What a game after a flaw in it might try: a connection, and signals outside its group.
    writeGame("#!/bin/bash\n"
              "(exec 3<>/dev/tcp/127.0.0.1/9) 2>&1 | grep -o 'Function not implemented' | head -1\n"
              "kill -0 $PPID 2>/dev/null; printf 'server %s\\n' $?\n"
              "kill -0 $$; printf 'itself %s\\n' $?\n"
              "printf 'done\\n'\nsleep 5\n");
    table();
    auto viewer = page();
    ASSERT_TRUE(joined(session(0), viewer));
    ASSERT_TRUE(runUntil([&] { return viewer->shown.find("done") != std::string::npos; })) << viewer->shown;
    EXPECT_NE(viewer->shown.find("Function not implemented\r\n"), std::string::npos) << viewer->shown;
    EXPECT_NE(viewer->shown.find("server 1\r\n"), std::string::npos) << viewer->shown;
    EXPECT_NE(viewer->shown.find("itself 0\r\n"), std::string::npos) << viewer->shown;
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST_F(GameTableTest, AFailureThatEscapesTheLoopEndsEveryGameAsAHangUpDoes)
{
    writeGame("#!/bin/sh\ntrap 'echo saved >saved.txt; exit 0' HUP\nprintf 'ready\\n'\nwhile :; do sleep 0.05; done\n");
    table();
    auto viewer = page();
    ASSERT_TRUE(joined(session(0), viewer));
    ASSERT_TRUE(runUntil([&] { return viewer->shown.find("ready") != std::string::npos; }));
    // What a handler might throw, with the game running.
    boost::asio::post(io_, [] { throw std::runtime_error("out of something"); });
    int stops = 0;
    // The stop's course: the loop ends once the game is gone.
    std::function<void()> await = [&] {
        if (table_->running() == 0) return io_.stop();
        boost::asio::post(io_, [&] { await(); });
    };
    const bool clean = runLoop(io_, log_, [&] {
        ++stops;
        table_->stop();
        await();
    });
    EXPECT_FALSE(clean);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(viewer->ended, "server");
    EXPECT_TRUE(std::filesystem::exists(dir() / "saved.txt")) << "the game was not hung up";
    EXPECT_NE(logged_.str().find("the server stops after an unexpected failure: out of something"), std::string::npos)
        << logged_.str();
}

}  // namespace
}  // namespace tolvane
