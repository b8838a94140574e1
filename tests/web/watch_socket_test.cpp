#include "web/net/watch_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "scratch_dir.h"
#include "web/games/game_table.h"
#include "web/pages/router.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;
namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

// A game that floods its terminal with far more than a watcher may fall behind by.
constexpr std::size_t Flood = 4'000'000;
constexpr const char* FloodingGame =
    "#!/bin/sh\nprintf 'ready\\n'\nread line\nhead -c 4000000 /dev/zero | tr '\\0' 'x'\nprintf '\\nflooded\\n'\n"
    "read line\nexit 0\n";

// The child's page, which takes what comes at once.
class Page : public GameViewer {
public:
    explicit Page(net::io_context& io) : io_(io) {}
    void showOutput(std::string_view bytes, std::function<void()> sent) override
    {
        shown.append(bytes);
        net::post(io_, std::move(sent));
    }
    void showState(std::string_view) override {}
    void showWatched(bool) override {}
    void gameEnded(std::string_view reason) override { ended = reason; }
    void gameTaken() override {}

    std::string shown;
    std::string ended;

private:
    net::io_context& io_;
};

// What a teacher's browser on a slow network got: nothing read until told, then all of it.
struct SlowWatcher {
    std::atomic<bool> open{false};
    std::atomic<bool> readNow{false};
    std::atomic<bool> done{false};
    std::atomic<std::size_t> outputBytes{0};
    std::atomic<bool> cancelled{false};  // a CAN came, before the screen drawn again
    std::string ended;
    std::string failure;

    void run(unsigned short port, unsigned game)
    {
        try {
            net::io_context io;
            tcp::socket socket(io);
            socket.open(tcp::v4());
            // Small buffers, so the server's writes stall as over a slow link.
            socket.set_option(net::socket_base::receive_buffer_size(4096));
            socket.connect({net::ip::make_address("127.0.0.1"), port});
            beast::websocket::stream<tcp::socket> ws(std::move(socket));
            ws.handshake("127.0.0.1", "/teacher/watch/ws?game=" + std::to_string(game));
            open = true;
            while (!readNow) std::this_thread::sleep_for(10ms);
            beast::flat_buffer in;
            for (;;) {
                beast::error_code error;
                ws.read(in, error);
                if (error) break;
                const std::string frame = beast::buffers_to_string(in.data());
                in.consume(in.size());
                if (frame.empty()) continue;
                if (frame[0] == 0x02) {
                    outputBytes += frame.size() - 1;
                    if (frame.find('\x18') != std::string::npos) cancelled = true;
                } else if (frame[0] == 0x03) {
                    ended = frame.substr(1);
                }
            }
        } catch (const std::exception& error) {
            failure = error.what();
        }
        done = true;
    }
};

class WatchSocketTest : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        const std::filesystem::path program = dir() / "game";
        std::ofstream(program) << FloodingGame;
        ::chmod(program.c_str(), 0700);
        std::filesystem::create_directory(dir() / "state", ignored_);
        std::filesystem::permissions(dir() / "state", std::filesystem::perms::owner_all);
        state_.emplace(dir() / "state");
        table_.emplace(io_, std::vector<PlayedClass>{{"4b", GameLaunch{program, dir()}, ""}},
                       GameLimits{2, 3, 5s}, children_, log_);
        router_.emplace(RouterSettings{}, std::vector<ServedClass>{}, *state_, PageFiles(dir()), dir(), children_,
                        log_);
    }

    void TearDown() override
    {
        workers_.join();
        ScratchDir::TearDown();
    }

    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds within = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            io_.run_one_for(10ms);
        }
        return true;
    }

    // Accepts one connection, reads its upgrade and makes it the watch of `game`, with a
    // send buffer as small as the system allows.
    void serveOneWatch(tcp::acceptor& acceptor, unsigned game)
    {
        acceptor.async_accept([this, game](const beast::error_code& error, tcp::socket socket) {
            ASSERT_FALSE(error) << error.message();
            socket.set_option(net::socket_base::send_buffer_size(4096));
            auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
            auto buffer = std::make_shared<beast::flat_buffer>();
            auto request = std::make_shared<HttpRequest>();
            beast::http::async_read(*stream, *buffer, *request,
                                    [this, game, stream, buffer, request](const beast::error_code& failed, std::size_t) {
                                        ASSERT_FALSE(failed) << failed.message();
                                        serveWatch(std::move(*stream), std::move(*request), parts(), 0, game, nullptr);
                                    });
        });
    }

    ConnectionParts parts() { return ConnectionParts{*router_, *table_, workers_, log_, rules_, count_, limits_, idle_}; }

    std::error_code ignored_;
    net::io_context io_;
    std::ostringstream logged_;
    EventLog log_{logged_};
    SessionTable children_{std::chrono::hours(1), 100};
    std::optional<ServerState> state_;
    std::optional<GameTable> table_;
    std::optional<Router> router_;
    net::thread_pool workers_{1};
    ConnectionRules rules_;
    std::shared_ptr<ConnectionCount> count_ = std::make_shared<ConnectionCount>();
    std::shared_ptr<ConnectionLimits> limits_ = std::make_shared<ConnectionLimits>();
    std::shared_ptr<IdleConnections> idle_ = std::make_shared<IdleConnections>();
};

TEST_F(WatchSocketTest, AWatcherThatDoesNotReadNeverHoldsTheChildsGame)
{
    auto viewer = std::make_shared<Page>(io_);
    const std::optional<std::string> child = children_.open(0, std::chrono::steady_clock::now());
    ASSERT_TRUE(child);
    auto joined = table_->join(*child, viewer, "192.0.2.7", std::chrono::steady_clock::now());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Game>>(joined));
    const std::shared_ptr<Game> game = std::get<std::shared_ptr<Game>>(joined);
    ASSERT_TRUE(runUntil([&] { return viewer->shown.find("ready") != std::string::npos; }));

    tcp::acceptor acceptor(io_, {net::ip::make_address("127.0.0.1"), 0});
    serveOneWatch(acceptor, game->number());
    SlowWatcher watcher;
    std::thread browser([&] { watcher.run(acceptor.local_endpoint().port(), game->number()); });
    ASSERT_TRUE(runUntil([&] { return (game->watched() && watcher.open) || watcher.done; }));
    ASSERT_TRUE(watcher.open) << (watcher.done ? watcher.failure : "");

    // The child gets the whole flood while the watcher reads nothing.
    game->type("go\r", [] {});
    const bool flooded = runUntil([&] { return viewer->shown.find("flooded") != std::string::npos; }, 30s);
    EXPECT_TRUE(flooded) << "the child's game waited for a watcher that does not read";
    EXPECT_GE(std::size_t(std::count(viewer->shown.begin(), viewer->shown.end(), 'x')), Flood);

    // The watcher, reading again, got a part, then a clean start and the screen asked for again.
    watcher.readNow = true;
    ASSERT_TRUE(runUntil([&] { return watcher.outputBytes > 0 && watcher.cancelled; }));
    game->type("\r", [] {});
    ASSERT_TRUE(runUntil([&] { return watcher.done.load(); }));
    browser.join();
    EXPECT_EQ(watcher.failure, "");
    EXPECT_LT(watcher.outputBytes, Flood / 4);
    EXPECT_EQ(watcher.ended, "over");
    EXPECT_EQ(viewer->ended, "over");
}

}  // namespace
}  // namespace tolvane
