#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web/pages/page_files.h"
#include "web/pages/responses.h"
#include "web/protocol/game_status.h"
#include "web/protocol/peer.h"
#include "web/pages/teacher_desk.h"
#include "web/state/credential_watch.h"
#include "web/state/event_log.h"
#include "web/state/browser_table.h"
#include "web/state/form_token.h"
#include "web/state/guess_limit.h"
#include "web/state/rate_limit.h"
#include "web/state/served_class.h"
#include "web/state/server_state.h"
#include "web/state/session_table.h"

namespace tolvane {

// What the pages need to know of the command line.
struct RouterSettings {
    std::string basePath;  // "" or "/PREFIX"
    bool tls = false;
    std::vector<std::string> allowedOrigins;  // for the game's WebSocket, besides the page's own
    int addressGames = 6;  // games at once from one address, which sets how many may sign in there
    int networkSignIns = 300;  // right codes from one network (an IPv4 /24, an IPv6 /48) before they are spaced out
};

// The request becomes the WebSocket of this session's game.
struct GameUpgrade {
    std::string session;
    std::string browser;  // the browser cookie the server knows, or empty
};

// The request becomes a teacher's WebSocket that watches one of the class's games.
struct WatchUpgrade {
    std::size_t classIndex;
    unsigned game;
};

// An answer that waits on a file or a hash: `work` runs on a worker and gives back the
// step that makes the response, run on the event loop, where the sessions and limits live.
struct SlowWork {
    using Finish = std::function<HttpResponse()>;
    std::function<Finish()> work;
};

// An answer too large to hold at once: `head` (the status and headers) goes first, then
// what `work`, on a worker, writes, sent a part at a time as it is written. When `work`
// fails (FileTrouble) the response is cut off, and `failed`, run on the event loop,
// logs why.
struct StreamedWork {
    HttpResponse head;
    std::function<void(std::ostream&)> work;
    std::function<void(const std::string&)> failed;
};

using Routed = std::variant<HttpResponse, GameUpgrade, SlowWork, WatchUpgrade, StreamedWork>;

// The class's running games, as the teacher's "Now playing" lists them; run on the loop.
using LiveGamesOf = std::function<std::vector<LiveGame>(std::size_t classIndex)>;

// The server's answers to a browser, by what it knows: the classes, their codes and
// passwords, the sessions and the wrong tries. It holds no socket, so each answer is a
// function of the request, the peer and the time.
class Router {
public:
    using Clock = std::chrono::steady_clock;

    // `children` is shared with the games, which keep a session while it has one.
    Router(RouterSettings settings, std::vector<ServedClass> classes, ServerState& state, PageFiles pages,
           std::filesystem::path shareDirectory, SessionTable& children, const EventLog& log);

    // The table of the children's sessions, each lasting a school day without use.
    static SessionTable childSessions();

    Routed route(const HttpRequest& request, const Peer& peer, Clock::time_point now);

    // Ends the sessions that a new code or password made elsewhere takes the right from;
    // each use of a session looks first, and the server also once a second.
    void checkCredentials() { credentials_.check(); }
    // Sessions last at most this long after they were opened, however used.
    void setLongestSession(std::chrono::seconds longest);
    // The classes as a new classes file has them: a new one is served from now on, at the
    // next index; a closed one opens no session and its sessions end (a child's with a
    // game at the game's end); one closed before and named again is open again. Indices
    // never change. False when a new class would be one too many.
    bool addClass(ServedClass served);
    void closeClass(std::size_t classIndex);
    void reopenClass(std::size_t classIndex);
    // The most classes one server serves: their list never moves while workers read it.
    static constexpr std::size_t MostClasses = 1024;

    // Where "Now playing" learns of the running games; until it is given, none run.
    void showLiveGames(LiveGamesOf liveGames) { liveGames_ = std::move(liveGames); }

private:
    HttpResponse codePage(unsigned version, boost::beast::http::status status, std::string_view message,
                          std::string_view typed = {}) const;
    HttpResponse teacherPage(unsigned version, boost::beast::http::status status, std::string_view message) const;
    Routed routeChild(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now);
    Routed routeTeacher(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now);
    Routed signInTeacher(const HttpRequest& request, const Peer& peer, Clock::time_point now);
    Routed teacherFile(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now);
    // The teacher's pages of the class, its changes, its code and signing out; none for
    // another path (teacher_desk_routes.cpp).
    std::optional<Routed> routeDesk(const HttpRequest& request, const Peer& peer, std::string_view rest,
                                    Clock::time_point now);
    DeskFrame deskFrame(std::size_t classIndex, const std::string& session) const;
    bool formAllowed(const HttpRequest& request, const Peer& peer, const std::string& session) const;
    Routed routeLive(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now);
    bool codeMatches(const ServedClass& served, const std::string& typed, const Peer& peer);
    std::optional<std::size_t> childSession(const HttpRequest& request, Clock::time_point now,
                                            std::string* token = nullptr);
    std::optional<std::size_t> teacherSession(const HttpRequest& request, Clock::time_point now,
                                              std::string* token = nullptr);
    std::string cookieFor(std::string_view name, const std::string& token) const;
    // The browser's known id, else a new one (given to the browser with `response`'s
    // cookie through `fresh`) while new browsers are let in.
    // The request's browser cookie, when it is one the server gave and still knows.
    std::optional<std::string> knownBrowser(const HttpRequest& request, Clock::time_point now) const;
    Guesser guesserOf(const HttpRequest& request, const Peer& peer, Clock::time_point now,
                      std::optional<std::string>& fresh);
    // Gives a browser without a known cookie its own, where it may have one.
    HttpResponse withBrowser(HttpResponse response, const std::optional<std::string>& fresh) const;
    HttpResponse offeringBrowser(HttpResponse response, const HttpRequest& request, const Peer& peer,
                                 Clock::time_point now);
    // A WebSocket's Origin is the page's own, or one given on the command line.
    bool pageOriginRight(const HttpRequest& request, const Peer& peer) const;

    RouterSettings settings_;
    std::vector<ServedClass> classes_;
    ServerState& state_;
    PageFiles pages_;
    std::filesystem::path share_;  // the installed problem sources, for the teacher's report
    SessionTable& children_;
    SessionTable teachers_;
    BrowserTable browsers_;
    GuessLimit codeGuesses_;
    GuessLimit passwordGuesses_;
    RateLimit signIns_;         // right codes from one address
    RateLimit networkSignIns_;  // right codes from one network
    FormTokens forms_;
    // The password checks being hashed now, on the workers; the count is let go wherever
    // a check's work ends.
    static constexpr int MostPasswordChecks = 2;
    std::shared_ptr<std::atomic<int>> passwordChecks_ = std::make_shared<std::atomic<int>>(0);
    const EventLog& log_;
    CredentialWatch credentials_;
    LiveGamesOf liveGames_;
};

}  // namespace tolvane
