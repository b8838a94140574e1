/*
 * Serves the children's game and the teacher's pages over HTTP or TLS, all on one io_context.
 * listen must succeed before run, which starts the accept loop and blocks until a signal has led
 * through stop to the end of the loop. A request goes through route to the child's or the
 * teacher's half; signing in there opens a session whose token travels in a cookie and stands for
 * an index into classes_. join uses a child's token to resume or start a game, and gameFinished
 * gives its place back. The handlers share the tables and counts without locks, so one thread must
 * run the loop.
 */
#include "web/web_server.h"

#include <boost/asio/post.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <csignal>
#include <iostream>
#include <utility>

#include "web/connections.h"
#include "web/request_checks.h"
#include "common/file_trouble.h"
#include "web/teacher_pages.h"

namespace tolvane {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view ChildCookie = "tolvane";
constexpr std::string_view TeacherCookie = "tolvane_teacher";
constexpr std::string_view WrongCode = "That code is not right. Ask your teacher.";
constexpr std::string_view TooManyTries = "Too many tries. Wait a minute, then try again.";
constexpr std::string_view WrongPassword = "That password is not right.";
constexpr std::string_view NoPassword = "No teacher's password is set for this class yet.";
constexpr std::string_view UnknownClass = "There is no class of that name here.";

// A child's session lasts a school day without use; a teacher's an hour.
constexpr std::chrono::hours ChildLifetime{12};
constexpr std::chrono::hours TeacherLifetime{1};
// The limit holds for each of the two session tables by itself, not for both together.
constexpr std::size_t MostSessions = 20000;
// How long the shutdown waits for the games to end.
constexpr std::chrono::seconds StopWait{10};

// Builds the response that the other helpers and the routes start from, so the protective headers
// are on every page, error and redirect. set replaces a field of the same name, which lets a
// caller put its own policy over the default one.
HttpResponse basicResponse(const HttpRequest& request, http::status status, std::string_view type, std::string body)
{
    HttpResponse response{status, request.version()};
    response.set(http::field::server, "tolvane-web");
    response.set(http::field::content_type, type);
    response.set("Content-Security-Policy", "default-src 'self'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.body() = std::move(body);
    return response;
}

HttpResponse plainResponse(const HttpRequest& request, http::status status, std::string_view text)
{
    return basicResponse(request, status, "text/plain; charset=utf-8", std::string(text) + "\n");
}

// Answers 303, which makes the browser follow with a GET; after a sign-in form, reloading the next
// page does not send the code or password again. The target is a path on this server, with the
// base path already in front.
HttpResponse redirect(const HttpRequest& request, const std::string& to)
{
    HttpResponse response = basicResponse(request, http::status::see_other, "text/plain; charset=utf-8", "");
    response.set(http::field::location, to);
    response.set(http::field::cache_control, "no-store");
    return response;
}

HttpResponse notAllowed(const HttpRequest& request, std::string_view allow)
{
    HttpResponse response = plainResponse(request, http::status::method_not_allowed, "Method not allowed");
    response.set(http::field::allow, allow);
    return response;
}

bool isGet(const HttpRequest& request)
{
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

// Without a '?', find gives npos and substr keeps the whole target; `/play?x=1` becomes `/play`.
std::string_view pathOf(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

}  // namespace

// Only stores its parts and sets up the session tables; no port is opened and no signal awaited
// until listen and run.
WebServer::WebServer(net::io_context& io, const WebOptions& options, std::vector<ClassPlace> classes,
                     ServerState& state, PageFiles pages, std::filesystem::path shareDirectory)
    : io_(io), options_(options), classes_(std::move(classes)), state_(state), pages_(std::move(pages)),
      share_(std::move(shareDirectory)),
      acceptor_(io), stopSignals_(io, SIGTERM, SIGINT), stopTimer_(io), reaper_(io),
      children_(ChildLifetime, MostSessions), teachers_(TeacherLifetime, MostSessions)
{
}

WebServer::~WebServer() = default;

// Prepares TLS if it is set, then binds the port; returns nothing on success, otherwise a reason
// fit to print. The certificate and key come first, so a bad one is reported before any port is
// taken.
std::optional<std::string> WebServer::listen()
{
    if (options_.tls()) {
        tls_.emplace(net::ssl::context::tls_server);
        // The exclusions leave TLS 1.2 and later.
        tls_->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                          net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 |
                          net::ssl::context::single_dh_use);
        boost::system::error_code error;
        tls_->use_certificate_chain_file(options_.tlsCertificate.string(), error);
        if (error) return options_.tlsCertificate.string() + ": cannot use the certificate (" + error.message() + ")";
        tls_->use_private_key_file(options_.tlsKey.string(), net::ssl::context::pem, error);
        if (error) return options_.tlsKey.string() + ": cannot use the private key (" + error.message() + ")";
    }
    boost::system::error_code error;
    const tcp::endpoint endpoint(net::ip::make_address(options_.listenAddress, error), options_.port);
    if (error) return options_.listenAddress + ": not an address (" + error.message() + ")";
    const std::string where = options_.listenAddress + ":" + std::to_string(options_.port);
    acceptor_.open(endpoint.protocol(), error);
    if (error) return where + ": " + error.message();
    // Lets a restarted server bind while old connections still linger in TIME_WAIT. The error is
    // not looked at: bind overwrites it, and bind's result is the one that decides.
    acceptor_.set_option(net::socket_base::reuse_address(true), error);
    acceptor_.bind(endpoint, error);
    if (error) return where + ": " + error.message();
    acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) return where + ": " + error.message();
    return std::nullopt;
}

std::string WebServer::url() const
{
    boost::system::error_code error;
    const tcp::endpoint endpoint = acceptor_.local_endpoint(error);
    std::string host = endpoint.address().to_string();
    if (endpoint.address().is_v6()) host = "[" + host + "]";
    return std::string(options_.tls() ? "https://" : "http://") + host + ":" + std::to_string(endpoint.port()) +
           options_.basePath + "/";
}

// Both waits must be set up before io_.run, which would return at once with no work to do. The
// signal wait is armed once, so a later SIGTERM or SIGINT does not call stop again.
void WebServer::run()
{
    stopSignals_.async_wait([this](const boost::system::error_code& error, int) {
        if (!error) stop();
    });
    accept();
    io_.run();
}

// Takes one connection and then calls itself for the next, so one accept is pending at a time. The
// connection object is held by no table here: run has to keep it alive through its own pending
// work.
void WebServer::accept()
{
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        // Closing the acceptor in stop cancels the pending accept. stopping_ also catches a
        // connection that was accepted just before, whose handler runs afterwards.
        if (error == net::error::operation_aborted || stopping_) return;
        // A connection over the limit gets no answer: its socket is closed when this handler
        // returns, and accepting goes on.
        if (!error && acceptsConnection()) {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            Peer peer{socket.remote_endpoint(ignored).address().to_string(), options_.tls()};
            if (tls_) {
                std::make_shared<HttpConnection<TlsStream>>(TlsStream(std::move(socket), *tls_), *this, peer)->run();
            } else {
                std::make_shared<HttpConnection<PlainStream>>(PlainStream(std::move(socket)), *this, peer)->run();
            }
        }
        accept();
    });
}

// Begins the shutdown: no new connections, then every game is told to end, then the wait. The loop
// keeps running meanwhile, since the games' last messages and the exits of their processes are
// handled on it.
void WebServer::stop()
{
    if (stopping_) return;
    stopping_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    // A copy: a game that ends at once changes the table.
    const auto games = games_;
    for (const auto& [session, game] : games) game->hangUp(GameEnd::Server);
    awaitGamesEnded(Clock::now() + StopWait);
}

// Looks every 20 ms whether the games and connections are gone, and stops the loop then or at the
// deadline, whichever is first. Stopping makes io_.run return, and with it run.
void WebServer::awaitGamesEnded(Clock::time_point deadline)
{
    // The pages are told first: their ENDED and close go out before the loop ends.
    if ((gamesRunning_ == 0 && connections_ == 0) || Clock::now() >= deadline) {
        io_.stop();
        return;
    }
    // With no game left, open connections alone get one more second at most. If the last game ends
    // 3 seconds into the 10, the loop stops by about second 4. Once the deadline is that near,
    // this no longer moves it.
    if (gamesRunning_ == 0 && deadline - Clock::now() > std::chrono::seconds(1))
        deadline = Clock::now() + std::chrono::seconds(1);
    stopTimer_.expires_after(std::chrono::milliseconds(20));
    stopTimer_.async_wait([this, deadline](const boost::system::error_code& error) {
        if (!error) awaitGamesEnded(deadline);
    });
}

void WebServer::log(const ClassPlace* place, const std::string& address, const std::string& what) const
{
    std::cerr << "tolvane-web: ";
    if (place != nullptr) std::cerr << "class " << place->served.name << ": ";
    std::cerr << address << ": " << what << std::endl;
}

// Gives no lifetime, so the browser drops the cookie when its own session ends, while the server's
// table applies its own limit. HttpOnly keeps page scripts from reading the token, and
// SameSite=Strict keeps it out of requests that other sites cause. Secure is added only under TLS,
// because browsers do not send such a cookie back over plain HTTP.
std::string WebServer::cookieFor(std::string_view name, const std::string& token) const
{
    std::string cookie = std::string(name) + "=" + token + "; Path=" + options_.basePath + "/; HttpOnly; SameSite=Strict";
    if (options_.tls()) cookie += "; Secure";
    return cookie;
}

// Returns the index of the child's class, or nothing when the cookie is absent or its token is not
// in the table. token is written only on success, so a caller's string stays as it was otherwise.
std::optional<std::size_t> WebServer::childSession(const HttpRequest& request, std::string* token)
{
    const auto header = request.find(http::field::cookie);
    if (header == request.end()) return std::nullopt;
    const std::optional<std::string> value = cookieValue(header->value(), ChildCookie);
    if (!value) return std::nullopt;
    const std::optional<std::size_t> found = children_.find(*value, Clock::now());
    if (found && token != nullptr) *token = *value;
    return found;
}

std::optional<std::size_t> WebServer::teacherSession(const HttpRequest& request)
{
    const auto header = request.find(http::field::cookie);
    if (header == request.end()) return std::nullopt;
    const std::optional<std::string> value = cookieValue(header->value(), TeacherCookie);
    if (!value) return std::nullopt;
    return teachers_.find(*value, Clock::now());
}

// The status asked for holds only if the page's file is there; without it the answer is a plain
// 500. It is not to be cached, as the message belongs to one try.
HttpResponse WebServer::codePage(const HttpRequest& request, http::status status, std::string_view message)
{
    std::optional<std::string> page = pages_.page("code.html", options_.basePath, message);
    HttpResponse response = page ? basicResponse(request, status, "text/html; charset=utf-8", std::move(*page))
                                 : plainResponse(request, http::status::internal_server_error,
                                                 "The page's files are not installed.");
    response.set(http::field::cache_control, "no-store");
    return response;
}

HttpResponse WebServer::teacherPage(const HttpRequest& request, http::status status, std::string_view message)
{
    std::optional<std::string> page = pages_.page("teacher.html", options_.basePath, message);
    HttpResponse response = page ? basicResponse(request, status, "text/html; charset=utf-8", std::move(*page))
                                 : plainResponse(request, http::status::internal_server_error,
                                                 "The page's files are not installed.");
    response.set(http::field::cache_control, "no-store");
    return response;
}

// Strips the base path and picks the half that answers. With base `/games`, `/games/play?x=1`
// gives rest `/play`; `/gamesplay` gives `play`, which has no leading slash and so ends as not
// found.
Routed WebServer::route(const HttpRequest& request, const Peer& peer)
{
    const std::string_view path = pathOf(request.target());
    const std::string& base = options_.basePath;
    if (!path.starts_with(base)) return {plainResponse(request, http::status::not_found, "Not found"), {}};
    const std::string_view rest = path.substr(base.size());
    // The bare base path gets its slash by redirect, because the cookies' Path ends in one and a
    // browser would not send them for the address without it.
    if (rest.empty()) return {redirect(request, base + "/"), {}};
    if (rest == "/teacher" || rest.starts_with("/teacher/")) return routeTeacher(request, peer, rest);
    return routeChild(request, peer, rest);
}

// An unreadable code is logged and counts as no match, so one class's trouble does not keep
// children of the others out.
bool WebServer::codeMatches(const ClassPlace& place, const std::string& typed, const Peer& peer)
{
    // The state is read afresh, so a code made new while the server runs counts at once.
    try {
        return state_.codeOf(place.served.name).matches(typed);
    } catch (const StateError& error) {
        log(&place, peer.address, std::string("the class code cannot be read: ") + error.what());
        return false;
    }
}

// Handles sign-in, the game's page, its WebSocket and the static files. All but the WebSocket path
// always give a response.
Routed WebServer::routeChild(const HttpRequest& request, const Peer& peer, std::string_view rest)
{
    const std::string& base = options_.basePath;
    if (rest == "/") {
        if (isGet(request)) {
            if (childSession(request)) return {redirect(request, base + "/play"), {}};
            return {codePage(request, http::status::ok, ""), {}};
        }
        if (request.method() != http::verb::post) return {notAllowed(request, "GET, HEAD, POST"), {}};
        const Clock::time_point now = Clock::now();
        // Asked before any code is compared, so during the wait even a right code is turned away
        // and the answer gives nothing away. Tries are counted by address, so children behind one
        // shared address share the count.
        if (codeTries_.waitFor(peer.address, now).count() > 0) {
            log(nullptr, peer.address, "refused: too many wrong class codes");
            return {codePage(request, http::status::too_many_requests, TooManyTries), {}};
        }
        const std::string typed = formField(request.body(), "code").value_or("");
        // The child types only a code, no class name, so the code itself picks the class. If two
        // classes had the same code, the earlier in classes_ would win.
        for (std::size_t index = 0; index < classes_.size(); ++index) {
            if (!codeMatches(classes_[index], typed, peer)) continue;
            const std::string token = children_.open(index, now);
            HttpResponse response = redirect(request, base + "/play");
            response.set(http::field::set_cookie, cookieFor(ChildCookie, token));
            return {std::move(response), {}};
        }
        codeTries_.failed(peer.address, now);
        log(nullptr, peer.address, "refused: a wrong class code");
        return {codePage(request, http::status::ok, WrongCode), {}};
    }
    if (rest == "/play") {
        if (!isGet(request)) return {notAllowed(request, "GET, HEAD"), {}};
        if (!childSession(request)) return {redirect(request, base + "/"), {}};
        std::optional<std::string> page = pages_.page("play.html", base, "");
        HttpResponse response = page ? basicResponse(request, http::status::ok, "text/html; charset=utf-8", *page)
                                     : plainResponse(request, http::status::internal_server_error,
                                                     "The page's files are not installed.");
        response.set(http::field::cache_control, "no-store");
        return {std::move(response), {}};
    }
    if (rest == "/ws") {
        if (!websocket::is_upgrade(request))
            return {plainResponse(request, http::status::upgrade_required, "This is the game's WebSocket"), {}};
        // Filled by childSession below only if the session is found; it is the key under which
        // games_ holds the child's game.
        std::string token;
        const std::optional<std::size_t> classIndex = childSession(request, &token);
        const auto origin = request.find(http::field::origin);
        const auto host = request.find(http::field::host);
        // Browsers let any site open a WebSocket here, so the session alone does not show that our
        // own page asked. A request without Origin or Host is refused too.
        const bool originRight = origin != request.end() && host != request.end() &&
                                 originAllowed(origin->value(), host->value(), peer.tls, options_.allowedOrigins);
        if (!classIndex || !originRight) {
            log(classIndex ? &classes_[*classIndex] : nullptr, peer.address,
                classIndex ? "refused: a game's connection from another site" : "refused: a game's connection without a session");
            return {plainResponse(request, http::status::forbidden, "Forbidden"), {}};
        }
        // No response means the upgrade may go ahead; the token goes along because join looks up
        // sessions by token, not by class.
        return {std::nullopt, token};
    }
    if (rest.starts_with("/static/")) {
        if (!isGet(request)) return {notAllowed(request, "GET, HEAD"), {}};
        // 8 is the length of `/static/`, so `/static/play.js` asks for `play.js`. A name that is
        // not found gives a null pointer and a 404.
        const PageFiles::File* file = pages_.staticFile(rest.substr(8));
        if (file == nullptr) return {plainResponse(request, http::status::not_found, "Not found"), {}};
        std::string accepted;
        // HTTP lets a list header be sent in several fields; joined with commas they mean the same
        // as one. The comma left at the end is an empty item.
        const auto [first, last] = request.equal_range(http::field::accept_encoding);
        for (auto field = first; field != last; ++field) accepted.append(field->value()).append(",");
        const PageFiles::Sent sent = PageFiles::encodedFor(*file, accepted);
        HttpResponse response = basicResponse(request, http::status::ok, file->contentType, *sent.body);
        if (!sent.encoding.empty()) response.set(http::field::content_encoding, sent.encoding);
        // The body depends on the encodings the browser accepts, so a shared cache must keep the
        // variants apart.
        response.set(http::field::vary, "Accept-Encoding");
        response.set(http::field::cache_control, PageFiles::StaticCaching);
        return {std::move(response), {}};
    }
    return {plainResponse(request, http::status::not_found, "Not found"), {}};
}

// Handles the teacher's sign-in, then the report and downloads, which all need a teacher's
// session. A child's cookie does not serve here: it has another name and its token is in another
// table.
Routed WebServer::routeTeacher(const HttpRequest& request, const Peer& peer, std::string_view rest)
{
    const std::string& base = options_.basePath;
    if (rest == "/teacher" || rest == "/teacher/") {
        if (isGet(request)) {
            if (teacherSession(request)) return {redirect(request, base + "/teacher/report"), {}};
            return {teacherPage(request, http::status::ok, ""), {}};
        }
        if (request.method() != http::verb::post) return {notAllowed(request, "GET, HEAD, POST"), {}};
        const Clock::time_point now = Clock::now();
        // Kept apart from the children's count, so wrong class codes from a shared address do not
        // lock the teacher out.
        if (passwordTries_.waitFor(peer.address, now).count() > 0) {
            log(nullptr, peer.address, "refused: too many wrong teacher's passwords");
            return {teacherPage(request, http::status::too_many_requests, TooManyTries), {}};
        }
        std::optional<std::size_t> classIndex;
        const std::optional<std::string> name = formField(request.body(), "class");
        // With a single class the name may be left out or blank, but a wrong one still fails. With
        // several, the name must match exactly.
        if (classes_.size() == 1 && (!name || name->empty() || *name == classes_[0].served.name)) {
            classIndex = 0;
        } else if (name) {
            for (std::size_t index = 0; index < classes_.size(); ++index)
                if (classes_[index].served.name == *name) classIndex = index;
        }
        if (!classIndex) return {teacherPage(request, http::status::ok, UnknownClass), {}};
        const ClassPlace& place = classes_[*classIndex];
        bool known = false;
        bool right = false;
        const std::string password = formField(request.body(), "password").value_or("");
        try {
            // The && keeps checkPassword from being called for a class that has no password. That
            // case is answered below without counting as a wrong try.
            known = state_.hasPassword(place.served.name);
            right = known && state_.checkPassword(place.served.name, password);
        } catch (const StateError& error) {
            log(&place, peer.address, std::string("the teacher's password cannot be read: ") + error.what());
        }
        if (!known) return {teacherPage(request, http::status::ok, NoPassword), {}};
        if (!right) {
            passwordTries_.failed(peer.address, now);
            log(&place, peer.address, "refused: a wrong teacher's password");
            return {teacherPage(request, http::status::ok, WrongPassword), {}};
        }
        log(&place, peer.address, "the teacher signed in");
        // The session is tied to this one class; later requests take the class from it and never
        // from the address, so a teacher cannot reach another class by changing the path.
        const std::string token = teachers_.open(*classIndex, now);
        HttpResponse response = redirect(request, base + "/teacher/report");
        response.set(http::field::set_cookie, cookieFor(TeacherCookie, token));
        return {std::move(response), {}};
    }
    if (!isGet(request)) return {notAllowed(request, "GET, HEAD"), {}};
    const std::optional<std::size_t> classIndex = teacherSession(request);
    if (!classIndex) return {redirect(request, base + "/teacher"), {}};
    const ClassPlace& place = classes_[*classIndex];
    try {
        if (rest == "/teacher/report") {
            std::string page = teacherReportPage(place.served, base, share_);
            // Worked out before the page is moved into the response, which would leave nothing to
            // hash.
            const std::string styles = inlineStyleSources(page);
            HttpResponse response = basicResponse(request, http::status::ok, "text/html; charset=utf-8", std::move(page));
            // The report carries its style inline: exactly its own, by hash.
            response.set("Content-Security-Policy", "default-src 'self'; style-src 'self' " + styles);
            response.set(http::field::cache_control, "no-store");
            return {std::move(response), {}};
        }
        // What follows `/teacher/` is taken as a download's name; `/teacher/report` was answered
        // above, so no download can go by that name.
        const std::string_view name = rest.substr(std::string_view("/teacher/").size());
        std::optional<TeacherDownload> download = teacherDownload(place.served, name, share_);
        if (!download) return {plainResponse(request, http::status::not_found, "Not found"), {}};
        HttpResponse response =
            basicResponse(request, http::status::ok, download->contentType, std::move(download->body));
        response.set(http::field::content_disposition, "attachment; filename=\"" + download->fileName + "\"");
        response.set(http::field::cache_control, "no-store");
        return {std::move(response), {}};
    } catch (const FileTrouble& trouble) {
        // The log gets the details with the class and address; the browser is told only that the
        // files cannot be read.
        log(&place, peer.address, std::string("the report cannot be made: ") + trouble.what());
        return {plainResponse(request, http::status::internal_server_error,
                              "The class's files cannot be read just now; the server's log says why."),
                {}};
    }
}

// Connects a viewer to the session's game: the running one if there is one, else a new one. On a
// null result refusal holds the encoded frame that tells the page why; otherwise it is left alone.
// The session is looked up again, as it may have run out since the request was routed.
std::shared_ptr<Game> WebServer::join(const std::string& session, const std::shared_ptr<GameViewer>& viewer,
                                      const Peer& peer, std::string& refusal)
{
    const std::optional<std::size_t> classIndex = children_.find(session, Clock::now());
    if (!classIndex) {
        refusal = encodeFrame(FrameType::Ended, endReason(GameEnd::Expired));
        return nullptr;
    }
    ClassPlace& place = classes_[*classIndex];
    // A finished game stays in the table until the task posted by gameFinished runs, so being
    // found is not enough. Resuming comes before the limits below: a child who reloads the page on
    // a full server gets the same game back.
    if (const auto it = games_.find(session); it != games_.end() && !it->second->finished()) {
        log(&place, peer.address, "game resumed");
        it->second->attach(viewer);
        return it->second;
    }
    if (stopping_) {
        refusal = encodeFrame(FrameType::Ended, endReason(GameEnd::Server));
        return nullptr;
    }
    // Checked before a process is started. With room for 30 games in a class, the 30th starts
    // while 29 run and the 31st is refused.
    if (place.games >= options_.classGames || gamesRunning_ >= options_.maxGames) {
        log(&place, peer.address, place.games >= options_.classGames ? "refused: the class is full" : "refused: the server is full");
        refusal = encodeFrame(FrameType::Refused, "full");
        return nullptr;
    }
    auto started = startGame(place.launch);
    if (const auto* failure = std::get_if<StartFailure>(&started)) {
        log(&place, peer.address, "game not started: " + failure->reason);
        refusal = encodeFrame(FrameType::Ended, endReason(GameEnd::Error));
        return nullptr;
    }
    // The callback outlives this call, so it captures copies of the index, address and token, not
    // the references passed in.
    const std::size_t index = *classIndex;
    const std::string address = peer.address;
    auto game = std::make_shared<Game>(io_, std::get<StartedGame>(started), std::chrono::seconds(options_.graceSeconds),
                                       [this, session, index, address](Game& ended, GameEnd end) {
                                           gameFinished(ended, end, session, index, address);
                                       });
    // Counts, table and hold are set before attach, so a game that ends as soon as it has a viewer
    // finds everything that gameFinished takes back.
    ++place.games;
    ++gamesRunning_;
    games_[session] = game;
    children_.hold(session, true);
    // A weak pointer, so that waiting for the process does not keep the game alive; an exit status
    // that comes after the game is gone is dropped.
    reaper_.watch(game->pid(), [weak = std::weak_ptr<Game>(game)](int status) {
        if (auto ended = weak.lock()) ended->exited(status);
    });
    log(&place, peer.address, "game started");
    game->attach(viewer);
    return game;
}

// Undoes what join set up, in two steps: the counts at once, the table entry and the hold later
// from the loop. It must run exactly once for each started game, or the counts drift and the
// limits and the shutdown's wait go wrong.
void WebServer::gameFinished(Game& game, GameEnd end, const std::string& session, std::size_t classIndex,
                             const std::string& address)
{
    ClassPlace& place = classes_[classIndex];
    --place.games;
    --gamesRunning_;
    log(&place, address, "game ended (" + std::string(endReason(end)) + ")");
    // Not from inside the game's own call.
    net::post(io_, [this, session, which = &game] {
        const auto it = games_.find(session);
        // Before this runs, the child may have joined again and put a new game under the same
        // token; then both the entry and the hold belong to that game and must stay. The old
        // pointer is only compared, never followed.
        if (it == games_.end() || it->second.get() != which) return;
        // This may drop the last reference and destroy the game, which is why it waits until the
        // game's own call has returned.
        games_.erase(it);
        children_.hold(session, false);
    });
}

}  // namespace tolvane
