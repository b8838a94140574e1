/*
 * Decides what each request gets: a response, or a GameUpgrade for a game's WebSocket. route
 * strips the base path and sends the rest to the teacher's or the child's routes. A child posts a
 * class code, which is held against the open classes; a match opens a session in children_, and
 * its cookie then opens the play page and the WebSocket. A second cookie names the browser, so
 * that wrong codes are counted by browser as well as by address. Classes are known by their index
 * throughout, in the sessions too, so an entry keeps its place even when closed.
 */
#include "web/pages/router.h"

#include <algorithm>
#include <boost/beast/websocket/rfc6455.hpp>
#include <utility>

#include "web/protocol/request_checks.h"

namespace tolvane {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view ChildCookie = "tolvane";
constexpr std::string_view BrowserCookie = "tolvane_browser";
constexpr std::string_view WrongCode = "That code is not right. Ask your teacher.";
constexpr std::string_view TooManySignIns = "Too many children signed in from here just now. Wait a minute, then try again.";
constexpr std::string_view TooManySessions =
    "Too many are signed in to this server just now. Ask your teacher.";

// A child's session lasts a school day without use; a teacher's an hour.
constexpr std::chrono::hours ChildLifetime{12};
constexpr std::chrono::hours TeacherLifetime{1};
// The limit holds for each table by itself, the children's and the teachers'.
constexpr std::size_t MostSessions = 20000;
// A browser's cookie lasts as long as the server knows it.
constexpr std::chrono::hours BrowserLifetime{12};

// Right codes from one address: a class behind one address signs in at once, each child
// once or twice; past that, one every ten seconds.
RateRule signInRule(int addressGames)
{
    // With 30 games allowed to an address, 2 * 30 + 10 = 70 sign-ins are free before the slower
    // pace begins.
    return RateRule{2 * addressGames + 10, std::chrono::seconds(10), std::chrono::hours(1)};
}

// Right codes from one network: a school's classes sign in together, from as many
// addresses as it has; never fewer than one address may have.
RateRule networkSignInRule(int networkSignIns, int addressGames)
{
    // With 50 set for the network and 30 games for an address, the address's 70 is the larger and
    // is used.
    return RateRule{std::max(networkSignIns, signInRule(addressGames).free), std::chrono::seconds(2),
                    std::chrono::hours(1)};
}

bool isGet(const HttpRequest& request)
{
    // HEAD is let in wherever GET is, and the routes here build the same response for both.
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

std::string_view pathOf(std::string_view target)
{
    // Without a "?" find gives npos and the whole target is kept. The result is a view into the
    // target, so the request must outlive it.
    return target.substr(0, target.find('?'));
}

// What a wrong code's page gives back in the field: as much as the field takes (its
// 20 characters), without control characters.
std::string fieldKept(std::string_view typed)
{
    constexpr std::size_t FieldCharacters = 20;
    std::string kept;
    std::size_t characters = 0;
    for (char c : typed) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) continue;
        // Characters are counted at their first byte. "é" is 0xc3 0xa9: the first byte counts, the
        // second is just kept. The loop stops at the first byte of the 21st character, so none is
        // cut in half.
        const bool starts = (byte & 0xc0) != 0x80;  // not a UTF-8 continuation byte
        if (starts && ++characters > FieldCharacters) break;
        kept.push_back(c);
    }
    return kept;
}

}  // namespace

// The router keeps references to the state, the children's sessions and the log, so these must
// outlive it. The teachers' sessions are its own. Code and password guesses share one table of
// browsers, and credentials_ works on both session tables.
Router::Router(RouterSettings settings, std::vector<ServedClass> classes, ServerState& state, PageFiles pages,
               std::filesystem::path shareDirectory, SessionTable& children, const EventLog& log)
    : settings_(std::move(settings)), classes_(std::move(classes)), state_(state), pages_(std::move(pages)),
      share_(std::move(shareDirectory)), children_(children), teachers_(TeacherLifetime, MostSessions),
      browsers_(BrowserLifetime), codeGuesses_(browsers_), passwordGuesses_(browsers_),
      signIns_(signInRule(settings_.addressGames)),
      networkSignIns_(networkSignInRule(settings_.networkSignIns, settings_.addressGames)), log_(log), credentials_(state, children, teachers_, log)
{
    // Workers read the classes by index while the loop may add one.
    classes_.reserve(MostClasses);
    // The names go over in the order of classes_, so a name's position is its class index.
    std::vector<std::string> names;
    for (const ServedClass& served : classes_) names.push_back(served.name);
    credentials_.setClasses(std::move(names));
    credentials_.check();
}

// Refuses a class beyond MostClasses, the room reserved in the constructor. Past it push_back
// could move the vector's elements while another thread reads them. The whole list of names is
// then handed to credentials_ again, in index order.
bool Router::addClass(ServedClass served)
{
    if (classes_.size() >= MostClasses) return false;
    classes_.push_back(std::move(served));
    std::vector<std::string> names;
    for (const ServedClass& known : classes_) names.push_back(known.name);
    credentials_.setClasses(std::move(names));
    credentials_.check();
    return true;
}

// The entry stays in the list, because erasing it would shift the indexes that sessions of later
// classes hold. A closed class takes no more codes, and its sessions end at once for children and
// teachers. The index must be a valid one.
void Router::closeClass(std::size_t classIndex)
{
    classes_[classIndex].closed = true;
    children_.endClass(classIndex);
    teachers_.endClass(classIndex);
}

// Only lets the code count again: the sessions ended by closeClass do not come back, so everyone
// signs in anew.
void Router::reopenClass(std::size_t classIndex)
{
    classes_[classIndex].closed = false;
}

void Router::setLongestSession(std::chrono::seconds longest)
{
    children_.setLongestLifetime(longest);
    teachers_.setLongestLifetime(longest);
}

// The children's table is made here but owned by the caller, who passes it to the constructor.
SessionTable Router::childSessions()
{
    return SessionTable(ChildLifetime, MostSessions);
}

std::string Router::cookieFor(std::string_view name, const std::string& token) const
{
    // Without Max-Age this is a cookie for the browser's own session. HttpOnly keeps it from page
    // scripts, and SameSite=Strict from requests that other sites start.
    std::string cookie =
        std::string(name) + "=" + token + "; Path=" + settings_.basePath + "/; HttpOnly; SameSite=Strict";
    if (settings_.tls) cookie += "; Secure";
    return cookie;
}

std::optional<std::string> Router::knownBrowser(const HttpRequest& request, Clock::time_point now) const
{
    const auto header = request.find(http::field::cookie);
    if (header == request.end()) return std::nullopt;
    std::optional<std::string> value = cookieValue(header->value(), BrowserCookie);
    // A cookie the server does not know counts as no cookie, so an invented or forgotten value
    // gets a new one from guesserOf.
    if (!value || !browsers_.known(*value, now)) return std::nullopt;
    return value;
}

// Says who is trying, by browser and by address. A browser without a known cookie gets a new one,
// also put in `fresh`; the caller must pass that through withBrowser, or the browser does not
// learn it and starts anew next time.
Guesser Router::guesserOf(const HttpRequest& request, const Peer& peer, Clock::time_point now,
                          std::optional<std::string>& fresh)
{
    Guesser guesser{knownBrowser(request, now), addressKeys(peer.address)};
    if (!guesser.browser) {
        fresh = browsers_.make(guesser.where, now);
        guesser.browser = fresh;
    }
    return guesser;
}

HttpResponse Router::withBrowser(HttpResponse response, const std::optional<std::string>& fresh) const
{
    if (!fresh) return response;
    std::string cookie = std::string(BrowserCookie) + "=" + *fresh + "; Path=" + settings_.basePath +
                         "/; Max-Age=" + std::to_string(std::chrono::seconds(BrowserLifetime).count()) +
                         "; HttpOnly; SameSite=Strict";
    if (settings_.tls) cookie += "; Secure";
    // insert, not set: after a sign-in the response already carries the session cookie, and set
    // would replace it. Each cookie needs its own Set-Cookie line.
    response.insert(http::field::set_cookie, cookie);
    return response;
}

HttpResponse Router::offeringBrowser(HttpResponse response, const HttpRequest& request, const Peer& peer,
                                     Clock::time_point now)
{
    std::optional<std::string> fresh;
    // Called just for `fresh`: a browser gets its cookie with the form, before its first try, and
    // nothing is counted here.
    guesserOf(request, peer, now, fresh);
    return withBrowser(std::move(response), fresh);
}

std::optional<std::size_t> Router::childSession(const HttpRequest& request, Clock::time_point now, std::string* token)
{
    const auto header = request.find(http::field::cookie);
    if (header == request.end()) return std::nullopt;
    const std::optional<std::string> value = cookieValue(header->value(), ChildCookie);
    if (!value) return std::nullopt;
    // Before the lookup, because credentials_ holds the same session table and the answer should
    // come after whatever the check changes there.
    credentials_.check();
    const std::optional<std::size_t> found = children_.find(*value, now);
    // The token is handed out only for a live session; otherwise the caller's string stays as it
    // was.
    if (found && token != nullptr) *token = *value;
    return found;
}

bool Router::pageOriginRight(const HttpRequest& request, const Peer& peer) const
{
    const auto origin = request.find(http::field::origin);
    const auto host = request.find(http::field::host);
    // A request that lacks either header is refused, not waved through.
    return origin != request.end() && host != request.end() &&
           originAllowed(origin->value(), host->value(), peer.tls, settings_.allowedOrigins);
}

HttpResponse Router::codePage(unsigned version, http::status status, std::string_view message,
                              std::string_view typed) const
{
    // The typed text goes to the template's field placeholder, which is escaped, and not to the
    // html one, which is not.
    return htmlPage(version, status, pages_.page("code.html", settings_.basePath, message, {}, typed));
}

Routed Router::route(const HttpRequest& request, const Peer& peer, Clock::time_point now)
{
    const unsigned version = request.version();
    const std::string_view path = pathOf(request.target());
    const std::string& base = settings_.basePath;
    // With the base "/class", "/class/play?x=1" leaves "/play". "/classroom" passes this test too,
    // but leaves "room", which fits no route and ends as not found.
    if (!path.starts_with(base)) return plainResponse(version, http::status::not_found, "Not found");
    const std::string_view rest = path.substr(base.size());
    if (rest.empty()) return redirect(version, base + "/");
    // The slash matters: "/teachers" is not the teacher's and falls through to the child's routes.
    if (rest == "/teacher" || rest.starts_with("/teacher/")) return routeTeacher(request, peer, rest, now);
    return routeChild(request, peer, rest, now);
}

bool Router::codeMatches(const ServedClass& served, const std::string& typed, const Peer& peer)
{
    // The state is read afresh, so a code made new while the server runs counts at once.
    try {
        return state_.codeOf(served.name).matches(typed);
    } catch (const StateError& error) {
        log_.write(served.name, peer.address, std::string("the class code cannot be read: ") + error.what());
        // An unreadable code counts as not matching, so the other classes are still tried and one
        // broken class does not stop the rest from signing in.
        return false;
    }
}

Routed Router::routeChild(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now)
{
    const unsigned version = request.version();
    const std::string& base = settings_.basePath;
    if (rest == "/") {
        if (isGet(request)) {
            if (childSession(request, now)) return redirect(version, base + "/play");
            return offeringBrowser(codePage(version, http::status::ok, ""), request, peer, now);
        }
        if (request.method() != http::verb::post) return notAllowed(version, "GET, HEAD, POST");
        std::optional<std::string> fresh;
        const Guesser guesser = guesserOf(request, peer, now, fresh);
        // Asked before the code is looked at, so during a wait even the right code is turned away
        // and the answer tells nothing about it.
        if (const std::chrono::seconds wait = codeGuesses_.waitFor(guesser, {}, now); wait.count() > 0) {
            log_.refused({}, peer.address, "too many wrong class codes", now);
            return withBrowser(codePage(version, http::status::too_many_requests, tooManyTries(wait)), fresh);
        }
        const std::string typed = formField(request.body(), "code").value_or("");
        for (std::size_t index = 0; index < classes_.size(); ++index) {
            // The first open class whose code matches wins, and its index is what the session
            // stores.
            if (classes_[index].closed || !codeMatches(classes_[index], typed, peer)) continue;
            // Only a right code gets this far. waitFor just asks; the sign-in is counted below,
            // after a session is open, so a refused one uses up nothing.
            const bool hostBusy = signIns_.waitFor(guesser.where.host, now).count() > 0;
            if (hostBusy || networkSignIns_.waitFor(guesser.where.network, now).count() > 0) {
                log_.refused(classes_[index].name, peer.address,
                             hostBusy ? "too many sign-ins from one address" : "too many sign-ins from one network",
                             now);
                return withBrowser(codePage(version, http::status::too_many_requests, TooManySignIns), fresh);
            }
            credentials_.check();
            // Empty when no session can be opened, which the child is told as a full server rather
            // than a wrong code.
            const std::optional<std::string> token = children_.open(index, now);
            if (!token) {
                log_.refused(classes_[index].name, peer.address, "the sessions are full", now);
                return withBrowser(codePage(version, http::status::service_unavailable, TooManySessions), fresh);
            }
            signIns_.count(guesser.where.host, now);
            networkSignIns_.count(guesser.where.network, now);
            HttpResponse response = redirect(version, base + "/play");
            // The session cookie has to be set before withBrowser adds the browser's, because set
            // clears earlier Set-Cookie lines.
            response.set(http::field::set_cookie, cookieFor(ChildCookie, *token));
            return withBrowser(std::move(response), fresh);
        }
        // Reached after no open class matched, so one wrong code counts as one failure however
        // many classes there are.
        codeGuesses_.failed(guesser, {}, now);
        log_.refused({}, peer.address, "a wrong class code", now);
        // Given back, a one-letter slip is mended rather than typed again.
        return withBrowser(codePage(version, http::status::ok, WrongCode, fieldKept(typed)), fresh);
    }
    if (rest == "/play") {
        if (!isGet(request)) return notAllowed(version, "GET, HEAD");
        if (!childSession(request, now)) return redirect(version, base + "/");
        return htmlPage(version, http::status::ok, pages_.page("play.html", base, ""));
    }
    if (rest == "/ws") {
        if (!boost::beast::websocket::is_upgrade(request))
            return plainResponse(version, http::status::upgrade_required, "This is the game's WebSocket");
        std::string token;
        const std::optional<std::size_t> classIndex = childSession(request, now, &token);
        // The session cookie alone is not enough: browsers let pages of other sites open
        // WebSockets here, so the Origin header must fit as well.
        const bool originRight = pageOriginRight(request, peer);
        if (!classIndex || !originRight) {
            // The log gets the class's name if there was a session, and an empty name otherwise.
            log_.refused(classIndex ? std::string_view(classes_[*classIndex].name) : std::string_view(), peer.address,
                         classIndex ? "a game's connection from another site" : "a game's connection without a session",
                         now);
            return plainResponse(version, http::status::forbidden, "Forbidden");
        }
        // The token and the browser's value go along, the latter empty when the browser is not
        // known.
        return GameUpgrade{token, knownBrowser(request, now).value_or("")};
    }
    if (rest.starts_with("/static/")) {
        if (!isGet(request)) return notAllowed(version, "GET, HEAD");
        // 8 is the length of "/static/". The rest is only looked up in memory, so a strange name
        // finds nothing.
        const PageFiles::File* file = pages_.staticFile(rest.substr(8));
        if (file == nullptr) return plainResponse(version, http::status::not_found, "Not found");
        std::string accepted;
        const auto [first, last] = request.equal_range(http::field::accept_encoding);
        // The header may come on several lines, which count as one list: "gzip" and "br" become
        // "gzip,br,".
        for (auto field = first; field != last; ++field) accepted.append(field->value()).append(",");
        const PageFiles::Sent sent = PageFiles::encodedFor(*file, accepted);
        HttpResponse response = basicResponse(version, http::status::ok, file->contentType, *sent.body);
        if (!sent.encoding.empty()) response.set(http::field::content_encoding, sent.encoding);
        // Tells caches that the answer depends on Accept-Encoding, so a brotli form kept for one
        // browser is not given to another that cannot read it. Sent with the plain body as well,
        // for the same reason.
        response.set(http::field::vary, "Accept-Encoding");
        response.set(http::field::cache_control, PageFiles::StaticCaching);
        return response;
    }
    return plainResponse(version, http::status::not_found, "Not found");
}

}  // namespace tolvane
