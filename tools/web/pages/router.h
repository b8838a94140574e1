#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "web/child_reaper.h"
#include "web/command_line.h"
#include "web/game.h"
#include "web/game_process.h"
#include "web/page_files.h"
#include "web/rate_limit.h"
#include "web/served_class.h"
#include "web/server_state.h"
#include "web/session_table.h"

namespace tolvane {

// A class the server serves: its directory and how its games start.
struct ClassPlace {
    ServedClass served;
    GameLaunch launch;
    int games = 0;
};

// Who a request comes from.
struct Peer {
    std::string address;
    bool tls = false;
};

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// What a request is answered with: a response, or the WebSocket of a session's game.
struct Routed {
    std::optional<HttpResponse> response;
    std::string gameSession;  // the session's token when the request becomes the game's WebSocket
};

// The class server: the HTTP pages, each session's game over its WebSocket, the limits,
// and the orderly end of every game when it is told to stop.
class WebServer {
public:
    WebServer(boost::asio::io_context& io, const WebOptions& options, std::vector<ClassPlace> classes,
              ServerState& state, PageFiles pages, std::filesystem::path shareDirectory);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Opens the listening socket (and the TLS context); the reason when it cannot.
    std::optional<std::string> listen();
    // The pages' address, once listening.
    std::string url() const;
    // Serves until SIGTERM or SIGINT, then ends every game and reaps it.
    void run();

    // Used by the connections.
    Routed route(const HttpRequest& request, const Peer& peer);
    // The session's game for a new connection: its running one, a new one, or none
    // with the reason for the page (`refusal` holds the frame to send).
    std::shared_ptr<Game> join(const std::string& session, const std::shared_ptr<GameViewer>& viewer,
                               const Peer& peer, std::string& refusal);
    void connectionOpened() { ++connections_; }
    void connectionClosed() { --connections_; }
    bool acceptsConnection() const { return connections_ < MaxConnections; }

private:
    static constexpr int MaxConnections = 2000;

    void accept();
    void stop();
    void awaitGamesEnded(std::chrono::steady_clock::time_point deadline);
    void gameFinished(Game& game, GameEnd end, const std::string& session, std::size_t classIndex,
                      const std::string& address);
    void log(const ClassPlace* place, const std::string& address, const std::string& what) const;

    HttpResponse codePage(const HttpRequest& request, boost::beast::http::status status, std::string_view message);
    HttpResponse teacherPage(const HttpRequest& request, boost::beast::http::status status, std::string_view message);
    Routed routeChild(const HttpRequest& request, const Peer& peer, std::string_view rest);
    Routed routeTeacher(const HttpRequest& request, const Peer& peer, std::string_view rest);
    bool codeMatches(const ClassPlace& place, const std::string& typed, const Peer& peer);
    std::optional<std::size_t> childSession(const HttpRequest& request, std::string* token = nullptr);
    std::optional<std::size_t> teacherSession(const HttpRequest& request);
    std::string cookieFor(std::string_view name, const std::string& token) const;

    boost::asio::io_context& io_;
    const WebOptions& options_;
    std::vector<ClassPlace> classes_;
    ServerState& state_;
    PageFiles pages_;
    std::filesystem::path share_;  // the installed problem sources, for the teacher's report
    boost::asio::ip::tcp::acceptor acceptor_;
    std::optional<boost::asio::ssl::context> tls_;
    boost::asio::signal_set stopSignals_;
    boost::asio::steady_timer stopTimer_;
    ChildReaper reaper_;
    SessionTable children_;
    SessionTable teachers_;
    RateLimit codeTries_;
    RateLimit passwordTries_;
    std::unordered_map<std::string, std::shared_ptr<Game>> games_;
    int gamesRunning_ = 0;
    int connections_ = 0;
    bool stopping_ = false;
};

}  // namespace tolvane
