#include "web/games/game_table.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <fstream>
#include <functional>
#include <sstream>

#include "scratch_dir.h"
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
    void gameEnded(std::string_view reason) override { ended = reason; }
    void gameTaken() override { taken = true; }

    std::string shown;
    std::string ended;
    bool taken = false;

private:
    boost::asio::io_context& io_;
};

class GameTableTest : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        const std::filesystem::path program = dir() / "game";
        std::ofstream(program) << FakeGame;
        ::chmod(program.c_str(), 0700);
        launch_ = {program, dir()};
    }

    GameTable& table(GameLimits limits = {2, 3, 5s})
    {
        table_.emplace(io_, std::vector<PlayedClass>{{"4b", launch_}, {"5a", launch_}}, limits, children_, log_);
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

    std::shared_ptr<Game> joined(const std::string& session, const std::shared_ptr<Page>& viewer)
    {
        auto result = table_->join(session, viewer, "192.0.2.7", std::chrono::steady_clock::now());
        if (auto* refusal = std::get_if<GameRefusal>(&result)) {
            ADD_FAILURE() << "refused: " << refusal->frame.substr(1);
            return nullptr;
        }
        return std::get<std::shared_ptr<Game>>(result);
    }

    std::string refusal(const std::string& session)
    {
        auto result = table_->join(session, page(), "192.0.2.7", std::chrono::steady_clock::now());
        return std::holds_alternative<GameRefusal>(result) ? std::get<GameRefusal>(result).frame : "a game";
    }

    std::string session(std::size_t classIndex) { return children_.open(classIndex, std::chrono::steady_clock::now()); }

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

}  // namespace
}  // namespace tolvane
