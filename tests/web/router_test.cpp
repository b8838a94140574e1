/*
 * Drives a Router with requests built in memory, without a socket, and checks the statuses,
 * redirects, cookies, page text and log lines that come back. The RouterTest fixture sets up two
 * classes, a state file and a staged page folder, then a Router over them. A request goes through
 * route(), and answer() also finishes slow or streamed work on the spot. childCookie and
 * teacherCookie sign in first, and the tests send the cookie they return with later requests. The
 * time is an argument of each request, so expiry and limits are tested by adding to start_, not by
 * waiting.
 */
#include "web/pages/router.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "records/hall_of_fame.h"
#include "records/player_roster.h"
#include "scratch_dir.h"
#include "support/game_files.h"

namespace tolvane {
namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;
using Clock = Router::Clock;

// The log lines expected further down contain this address, and limits by address add up on it
// within a test, so changing it touches more than one test.
const Peer Child{"192.0.2.7", false};

HttpRequest request(http::verb method, std::string target, std::string cookie = {}, std::string body = {})
{
    HttpRequest made{method, target, 11};
    made.set(http::field::host, "school.example:8080");
    if (!cookie.empty()) made.set(http::field::cookie, cookie);
    if (!body.empty()) {
        made.set(http::field::content_type, "application/x-www-form-urlencoded");
        made.body() = body;
        // Sets Content-Length from the body, so it must come after the body is assigned.
        made.prepare_payload();
    }
    return made;
}

// The WebSocket handshake for a game. Without these headers it would be a plain GET of /t/ws,
// which the router answers with upgrade_required. An empty origin leaves the header out
// altogether, which is a case of its own and is refused.
HttpRequest upgrade(std::string cookie, std::string origin)
{
    HttpRequest made = request(http::verb::get, "/t/ws", std::move(cookie));
    made.set(http::field::connection, "Upgrade");
    made.set(http::field::upgrade, "websocket");
    made.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    made.set(http::field::sec_websocket_version, "13");
    if (!origin.empty()) made.set(http::field::origin, origin);
    return made;
}

// The cookie a response sets, as a browser sends it back ("name=value").
std::string cookieOf(const HttpResponse& response)
{
    // Indexing by field gives only the first Set-Cookie. For a response that sets several cookies,
    // or where the first may be another one, use cookieNamed.
    const std::string set(response[http::field::set_cookie]);
    return set.substr(0, set.find(';'));
}

// The cookie of this name that a response sets, as a browser sends it back; empty when none.
std::string cookieNamed(const HttpResponse& response, std::string_view name)
{
    const auto [first, last] = response.equal_range(http::field::set_cookie);
    for (auto field = first; field != last; ++field) {
        const std::string set(field->value());
        // The "=" is part of the comparison, so asking for "tolvane" does not find
        // "tolvane_teacher" or "tolvane_browser".
        if (set.starts_with(std::string(name) + "=")) return set.substr(0, set.find(';'));
    }
    return {};
}

// Runs each test against its own Router, state file, session table and log, so limits used up or
// sessions opened in one test cannot reach another.
class RouterTest : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        std::filesystem::create_directories(dir() / "4b");
        std::filesystem::create_directories(dir() / "5a");
        state_.emplace(dir() / "state");
        // The page as the build stages it: the templates, and a static file by its hashed name.
        const std::filesystem::path page = dir() / "web";
        std::filesystem::create_directories(page);
        // The templates come from the source tree, so the tests look for the wording and markup of
        // the real pages. A change to a template can therefore break an expectation here.
        for (const char* name : {"code.html", "play.html", "teacher.html", "now.html"})
            std::filesystem::copy_file(std::filesystem::path(TOLVANE_PAGE_SOURCES) / name, page / name);
        std::ofstream(page / "play.0123456789ab.js") << "the script";
        std::ofstream(page / "static-files.txt") << "play.js play.0123456789ab.js\n";
        // The order of the classes matters: 4b gets index 0 and 5a index 1, and later tests
        // compare with those indexes. The state, the session table and the log are the fixture's
        // own, which lets tests look into them or change them behind the router's back.
        router_.emplace(RouterSettings{"/t", false, {}},
                        std::vector<ServedClass>{{"4b", dir() / "4b"}, {"5a", dir() / "5a"}}, *state_,
                        PageFiles(page), dir() / "share", children_, log_);
    }

    // Gives the raw outcome with slow work not yet run, for tests that care which kind of outcome
    // it is.
    Routed route(const HttpRequest& made, Clock::time_point at) { return router_->route(made, Child, at); }

    // The response, with slow work done as the workers and the loop would do it.
    HttpResponse answer(const HttpRequest& made, Clock::time_point at)
    {
        Routed routed = route(made, at);
        // Two calls: the first does the slow part and returns a function, the second runs that
        // function to get the response.
        if (auto* slow = std::get_if<SlowWork>(&routed)) return slow->work()();
        if (auto* streamed = std::get_if<StreamedWork>(&routed)) {
            // As the connection does: the body whole here, a failure before any of it a 500.
            std::ostringstream body;
            try {
                streamed->work(body);
            } catch (const std::exception& error) {
                // The router's own handler for a failure, which is where the log line comes from.
                // The 500 below is made by this helper, so a test of a failing page has to look at
                // the log as well as the status.
                streamed->failed(error.what());
                return HttpResponse{http::status::internal_server_error, made.version()};
            }
            streamed->head.body() = body.str();
            return streamed->head;
        }
        // A game or watch upgrade has no response to give. The test is marked as failed and goes
        // on with an empty response, where a bare std::get would throw.
        EXPECT_TRUE(std::holds_alternative<HttpResponse>(routed)) << made.target();
        return std::holds_alternative<HttpResponse>(routed) ? std::get<HttpResponse>(routed) : HttpResponse{};
    }

    // Signs a child in with the class's current code, read from the state at each call, so it
    // still works after a new code was made. The session cookie has to be the first one the
    // response sets, because cookieOf looks no further.
    std::string childCookie(Clock::time_point at, const std::string& cls = "4b")
    {
        const HttpResponse signedIn =
            answer(request(http::verb::post, "/t/", {}, "code=" + state_->codeOf(cls).shown()), at);
        EXPECT_EQ(signedIn[http::field::location], "/t/play");
        return cookieOf(signedIn);
    }

    std::string teacherCookie(Clock::time_point at)
    {
        // Set once: a new password ends the sessions signed in with the old one.
        if (!state_->hasPassword("5a")) state_->setPassword("5a", "chalk and slate");
        // In a form body "+" stands for a blank, so this sends "chalk and slate", the password set
        // above. answer() runs the password check to its end before it returns.
        const HttpResponse signedIn =
            answer(request(http::verb::post, "/t/teacher", {}, "class=5a&password=chalk+and+slate"), at);
        EXPECT_EQ(signedIn[http::field::location], "/t/teacher/report");
        return cookieOf(signedIn);
    }

    // Read once for each test, so all the times in a test are offsets from one fixed point.
    const Clock::time_point start_ = Clock::now();
    // The order of these members matters: log_ writes to logged_, so logged_ must be built first,
    // and router_ stands last so that it is destroyed before the state, sessions and log it was
    // given.
    std::ostringstream logged_;
    EventLog log_{logged_};
    SessionTable children_ = Router::childSessions();
    std::optional<ServerState> state_;
    std::optional<Router> router_;
};

TEST_F(RouterTest, AnswersEachPathWithoutASession)
{
    struct Case {
        http::verb method;
        std::string target;
        http::status status;
        std::string location;  // of a redirect
    };
    // Without a session the game leads to the code page and the report pages to the teacher's
    // sign-in. The poster row shows that a query string is not part of the path, and the static
    // rows that neither a plain name nor a path with ".." finds a file.
    const Case cases[] = {
        {http::verb::get, "/elsewhere", http::status::not_found, ""},
        {http::verb::get, "/t", http::status::see_other, "/t/"},
        {http::verb::get, "/t/", http::status::ok, ""},
        {http::verb::head, "/t/?from=poster", http::status::ok, ""},
        {http::verb::put, "/t/", http::status::method_not_allowed, ""},
        {http::verb::get, "/t/play", http::status::see_other, "/t/"},
        {http::verb::post, "/t/play", http::status::method_not_allowed, ""},
        {http::verb::get, "/t/ws", http::status::upgrade_required, ""},
        {http::verb::get, "/t/static/play.0123456789ab.js", http::status::ok, ""},
        {http::verb::get, "/t/static/play.js", http::status::not_found, ""},
        {http::verb::get, "/t/static/../static-files.txt", http::status::not_found, ""},
        {http::verb::post, "/t/static/play.0123456789ab.js", http::status::method_not_allowed, ""},
        {http::verb::get, "/t/teacher", http::status::ok, ""},
        {http::verb::delete_, "/t/teacher", http::status::method_not_allowed, ""},
        {http::verb::get, "/t/teacher/report", http::status::see_other, "/t/teacher"},
        {http::verb::get, "/t/teacher/report.csv", http::status::see_other, "/t/teacher"},
        {http::verb::post, "/t/teacher/report", http::status::method_not_allowed, ""},
    };
    for (const Case& c : cases) {
        const HttpResponse response = answer(request(c.method, c.target), start_);
        EXPECT_EQ(response.result(), c.status) << c.target;
        // A field that is not there reads as empty, so this also fails when an answer that is no
        // redirect carries a Location.
        EXPECT_EQ(response[http::field::location], c.location) << c.target;
        // Every answer carries the security headers.
        EXPECT_EQ(response["Content-Security-Policy"], "default-src 'self'") << c.target;
        EXPECT_EQ(response["X-Frame-Options"], "DENY") << c.target;
        EXPECT_EQ(response["X-Content-Type-Options"], "nosniff") << c.target;
        EXPECT_EQ(response["Referrer-Policy"], "no-referrer") << c.target;
        // HTTP requires a 405 answer to name the methods that are allowed.
        if (c.status == http::status::method_not_allowed) {
            EXPECT_FALSE(response[http::field::allow].empty()) << c.target;
        }
    }
}

TEST_F(RouterTest, ARightCodeOpensTheGameOfThatClassOnly)
{
    const std::string cookie = childCookie(start_, "5a");
    EXPECT_NE(cookie.find("tolvane="), std::string::npos);
    // What follows the "=" is the session's key in the table, and the table gives back the class
    // index: 1 for 5a, the second class in SetUp.
    EXPECT_EQ(children_.find(cookie.substr(cookie.find('=') + 1), start_), 1U);

    EXPECT_EQ(answer(request(http::verb::get, "/t/", cookie), start_)[http::field::location], "/t/play");
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", cookie), start_).result(), http::status::ok);
    // A child's cookie is no teacher's.
    EXPECT_EQ(answer(request(http::verb::get, "/t/teacher/report", cookie), start_)[http::field::location],
              "/t/teacher");

    // The upgrade comes out as its own kind of outcome, not as a response, and carries the session
    // for whoever takes over the connection.
    const Routed game = route(upgrade(cookie, "http://school.example:8080"), start_);
    ASSERT_TRUE(std::holds_alternative<GameUpgrade>(game));
    EXPECT_EQ("tolvane=" + std::get<GameUpgrade>(game).session, cookie);
}

TEST_F(RouterTest, RefusesAGamesConnectionWithoutItsSessionOrFromAnotherSite)
{
    const std::string cookie = childCookie(start_);
    // Each row spoils one thing: a foreign origin, no origin, no cookie, and a cookie whose
    // session was never opened. The first two show that a valid session is not enough by itself.
    const struct {
        std::string cookie, origin;
    } refused[] = {
        {cookie, "http://elsewhere.example"},
        {cookie, ""},
        {"", "http://school.example:8080"},
        {"tolvane=" + std::string(43, 'A'), "http://school.example:8080"},
    };
    for (const auto& [sent, origin] : refused) {
        const Routed routed = route(upgrade(sent, origin), start_);
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(routed)) << sent << " from " << origin;
        EXPECT_EQ(std::get<HttpResponse>(routed).result(), http::status::forbidden);
    }
    EXPECT_NE(logged_.str().find("refused: a game's connection from another site"), std::string::npos);
}

TEST_F(RouterTest, AChildsSessionEndsAfterASchoolDayUnusedOrASchoolDayAfterItsStart)
{
    const std::string cookie = childCookie(start_);
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", cookie), start_ + 6h).result(), http::status::ok);
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", cookie), start_ + 11h).result(), http::status::ok);
    // Used an hour ago, but a school day old.
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", cookie), start_ + 12h + 1s)[http::field::location], "/t/");

    // With the limit on age raised to 48 h, only idleness can end the session. The use at 22 h
    // comes 11 h after the last one and passes; the one at 35 h comes 13 h after and does not.
    router_->setLongestSession(48h);
    const std::string longer = childCookie(start_);
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", longer), start_ + 11h).result(), http::status::ok);
    // Each use counts, so the idle day starts again from there.
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", longer), start_ + 22h).result(), http::status::ok);
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", longer), start_ + 35h)[http::field::location], "/t/");
}

TEST_F(RouterTest, AFullTableOfLiveSessionsRefusesTheNewcomerOnTheCodePage)
{
    // Only this session is opened by signing in. The rest are opened in children_ directly until
    // it gives nothing back, because sign-ins from one address would be stopped by their own limit
    // long before the table is full.
    const std::string first = childCookie(start_);
    // Every other place taken by a live session.
    while (children_.open(0, start_ + 1s)) {
    }
    const HttpResponse refused =
        answer(request(http::verb::post, "/t/", {}, "code=" + state_->codeOf("4b").shown()), start_ + 2s);
    EXPECT_EQ(refused.result(), http::status::service_unavailable);
    // Looks for the session cookie by name, since the answer may still set "tolvane_browser",
    // which does not contain "tolvane=".
    EXPECT_TRUE(refused[http::field::set_cookie].find("tolvane=") == std::string::npos) << refused[http::field::set_cookie];
    EXPECT_NE(refused.body().find("Too many are signed in to this server just now."), std::string::npos);
    // No one was signed out for the newcomer.
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", first), start_ + 2s).result(), http::status::ok);
}

TEST_F(RouterTest, ANewCodeOrPasswordEndsTheSessionsOfTheOldOne)
{
    const std::string child = childCookie(start_, "5a");
    const std::string otherClass = childCookie(start_, "4b");
    const std::string teacher = teacherCookie(start_);
    ASSERT_EQ(answer(request(http::verb::get, "/t/play", child), start_).result(), http::status::ok);

    // Made as `code --new` makes it, beside the server: the state file changes.
    ServerState beside(dir() / "state");
    // beside is a second ServerState on the same path, so the router is told nothing and has to
    // notice the change by itself at the next request. The clock stays at start_ throughout, which
    // means a session that ends here ends because of the change and not of its age.
    beside.newCode("5a");
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", child), start_)[http::field::location], "/t/");
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", otherClass), start_).result(), http::status::ok);
    // A new class code leaves the teacher's session alone. The report then comes without a
    // redirect, so its Location is empty and differs from the sign-in page.
    EXPECT_NE(answer(request(http::verb::get, "/t/teacher/report", teacher), start_)[http::field::location],
              "/t/teacher");

    // The other half: a new password ends the teacher's session, while the children of the other
    // class play on.
    beside.setPassword("5a", "a new one");
    EXPECT_EQ(answer(request(http::verb::get, "/t/teacher/report", teacher), start_)[http::field::location],
              "/t/teacher");
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", otherClass), start_).result(), http::status::ok);
    EXPECT_NE(logged_.str().find("tolvane-web: class 5a: a new class code ends the children's sessions\n"), std::string::npos)
        << logged_.str();
}

TEST_F(RouterTest, WrongCodesHoldTheirBrowserAndAGuesserButNotTheClass)
{
    const std::string right = "code=" + state_->codeOf("4b").shown();
    // Calls the router directly because answer() always uses the address of Child. A code is
    // checked without slow work, so the outcome must be a response; std::get would throw on
    // anything else.
    const auto post = [&](const std::string& body, const std::string& cookie, const Peer& from, Clock::time_point at) {
        return std::get<HttpResponse>(router_->route(request(http::verb::post, "/t/", cookie, body), from, at));
    };
    // A child's browser, given its cookie by the code page, before anyone guessed.
    const std::string child = cookieNamed(answer(request(http::verb::get, "/t/"), start_), "tolvane_browser");
    ASSERT_FALSE(child.empty());
    EXPECT_NE(answer(request(http::verb::get, "/t/"), start_)[http::field::set_cookie].find("HttpOnly"),
              std::string::npos);

    // A browser that keeps its cookie has its first few wrong codes free, then waits.
    const std::string typist = cookieNamed(answer(request(http::verb::get, "/t/"), start_), "tolvane_browser");
    for (int k = 0; k < BrowserTable::CleanFailures; ++k)
        EXPECT_EQ(post("code=ZZZZ-ZZZZ", typist, Child, start_).result(), http::status::ok) << k;
    // The right code, at the same instant as the wrong ones: while the browser has to wait the
    // code is not accepted, so trying on during the wait tells a guesser nothing. The first wait
    // is 1 s, which is why the same post passes at start_ + 1s below.
    const HttpResponse waiting = post(right, typist, Child, start_);
    EXPECT_EQ(waiting.result(), http::status::too_many_requests);
    EXPECT_TRUE(cookieNamed(waiting, "tolvane").empty());
    EXPECT_NE(waiting.body().find("Too many tries. Wait a minute"), std::string::npos);
    EXPECT_FALSE(cookieNamed(post(right, typist, Child, start_ + 1s), "tolvane").empty());

    // A guesser behind the same address that throws its cookie away: a few are looked at
    // (each new browser's), then none, not even the right code.
    const Peer guesser{"192.0.2.66", false};
    int looked = 0;
    for (int k = 0; k < 300; ++k)
        if (post("code=ZZZZ-ZZZZ", {}, guesser, start_ + 2s).result() == http::status::ok) ++looked;
    // The bounds are loose: they pin that some guesses are looked at and that they run out well
    // before 300, not the exact number, which follows from the limits on new browsers and on the
    // address together.
    EXPECT_GT(looked, 0);
    EXPECT_LT(looked, 100);
    EXPECT_EQ(post(right, {}, guesser, start_ + 2s).result(), http::status::too_many_requests);
    // The child's browser from the guesser's address, and a child elsewhere, still sign in.
    EXPECT_FALSE(cookieNamed(post(right, child, guesser, start_ + 2s), "tolvane").empty());
    EXPECT_FALSE(cookieNamed(post(right, {}, Peer{"198.51.100.9", false}, start_ + 2s), "tolvane").empty());
    // In time the guesser's address is forgiven.
    EXPECT_FALSE(cookieNamed(post(right, {}, guesser, start_ + 25h), "tolvane").empty());
}

TEST_F(RouterTest, AWrongCodeComesBackInTheFieldEscapedAndCutToItsLength)
{
    // "%C3%B6" is one character of two bytes in UTF-8. Of 25 such characters 20 are kept, which is
    // 40 bytes, so the cut counts characters and never splits one.
    std::string twentyFive;
    for (int k = 0; k < 25; ++k) twentyFive += "%C3%B6";
    std::string twenty;
    for (int k = 0; k < 20; ++k) twenty += "\xc3\xb6";
    // Markup comes back escaped, 30 letters are cut to 20, and control characters are dropped:
    // "AB%0ACD%00E%7F" loses its line feed, zero byte and delete and leaves "ABCDE".
    const struct {
        std::string typed;  // as the form sends it
        std::string kept;   // the field's value in the page
    } cases[] = {
        {"ABCD-EFGX", "ABCD-EFGX"},
        {"%22+onfocus%3D%22x", "&quot; onfocus=&quot;x"},
        {"%22%3E%3Cscript%3E", "&quot;&gt;&lt;script&gt;"},
        {std::string(30, 'A'), std::string(20, 'A')},
        {"AB%0ACD%00E%7F", "ABCDE"},
        {twentyFive, twenty},
        {"", ""},
    };
    int from = 10;
    for (const auto& c : cases) {
        // Each case comes from an address of its own, from .10 upwards. From a single address the
        // wrong codes would add up, and later cases could get the page that says to wait in place
        // of the one looked for here.
        const Peer child{"192.0.2." + std::to_string(from++), false};
        const HttpResponse page = std::get<HttpResponse>(
            router_->route(request(http::verb::post, "/t/", {}, "code=" + c.typed), child, start_));
        EXPECT_NE(page.body().find("That code is not right."), std::string::npos) << c.typed;
        // The text searched for includes the closing quote and the blank after it, so a value that
        // was not cut, or that ended its attribute early, does not match.
        EXPECT_NE(page.body().find("name=\"code\" type=\"text\" value=\"" + c.kept + "\" "), std::string::npos)
            << c.typed << "\n"
            << page.body();
    }
    // Before a try, the field is empty.
    EXPECT_NE(answer(request(http::verb::get, "/t/"), start_).body().find("value=\"\""), std::string::npos);
}

TEST_F(RouterTest, RightCodesFromOneAddressOpenSoManySessionsAtOnce)
{
    const std::string right = "code=" + state_->codeOf("4b").shown();
    int opened = 0;
    for (int k = 0; k < 200; ++k) {
        // All 200 sign-ins happen at the same instant, so none is forgiven in between. Success is
        // told by the session cookie alone, because a refusal may still set the browser's cookie.
        const HttpResponse response = answer(request(http::verb::post, "/t/", {}, right), start_);
        if (!cookieNamed(response, "tolvane").empty()) ++opened;
    }
    // The default six games an address: a class behind it signs in, a flood does not.
    EXPECT_GE(opened, 20);
    EXPECT_LE(opened, 30);
    // A neighbour in the same network still gets in, so what was used up is the address's limit
    // and not the network's. An hour later the first address is let in again too.
    const Routed other = router_->route(request(http::verb::post, "/t/", {}, right), Peer{"192.0.2.8", false}, start_);
    EXPECT_FALSE(cookieNamed(std::get<HttpResponse>(other), "tolvane").empty());
    EXPECT_FALSE(cookieNamed(answer(request(http::verb::post, "/t/", {}, right), start_ + 1h), "tolvane").empty());
}

// Addresses of one network, each within its own limit, share the network's 300 sign-ins:
// a school signs in together, one who rotates addresses there cannot take every session.
TEST_F(RouterTest, RightCodesFromOneNetworkOpenSoManySessionsAtOnce)
{
    const std::string right = "code=" + state_->codeOf("4b").shown();
    struct Case {
        const char* family;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        std::string (*address)(int machine);
        Peer elsewhere;
    };
    // The machine number goes into the part of the address after the network prefix: the last byte
    // for IPv4, the fourth group for IPv6. elsewhere differs inside the prefix, 203.0.114 or
    // 2001:db8:8, and so belongs to another network with its own limit.
    const Case cases[] = {
        {"IPv4 /24", [](int machine) { return "203.0.113." + std::to_string(machine); }, {"203.0.114.1", false}},
        {"IPv6 /48", [](int machine) { return "2001:db8:7:" + std::to_string(machine) + "::1"; },
         {"2001:db8:8::1", false}},
    };
    for (const Case& c : cases) {
        const auto signIn = [&](const Peer& from, Clock::time_point at) {
            return std::get<HttpResponse>(router_->route(request(http::verb::post, "/t/", {}, right), from, at));
        };
        int opened = 0;
        for (int machine = 1; machine <= 20; ++machine)
            for (int k = 0; k < 15; ++k)
                if (!cookieNamed(signIn(Peer{c.address(machine), false}, start_), "tolvane").empty()) ++opened;
        // 20 addresses with 15 sign-ins each make 300, and 15 stays below what one address may
        // open. So no sign-in has been refused yet, and the next one, from the unused address 21,
        // can only be stopped by the network's limit.
        EXPECT_EQ(opened, 300) << c.family;
        const HttpResponse refused = signIn(Peer{c.address(21), false}, start_);
        EXPECT_EQ(refused.result(), http::status::too_many_requests) << c.family;
        EXPECT_TRUE(cookieNamed(refused, "tolvane").empty()) << c.family;
        EXPECT_FALSE(cookieNamed(signIn(c.elsewhere, start_), "tolvane").empty()) << c.family;
        // Spaced out, the network signs in again.
        EXPECT_FALSE(cookieNamed(signIn(Peer{c.address(21), false}, start_ + 3s), "tolvane").empty()) << c.family;
    }
    EXPECT_NE(logged_.str().find("too many sign-ins from one network"), std::string::npos);
}

TEST_F(RouterTest, TheTeachersSignInAsksForTheClassOnlyWhereThereAreSeveral)
{
    const std::string several = answer(request(http::verb::get, "/t/teacher"), start_).body();
    EXPECT_NE(several.find("name=\"class\""), std::string::npos) << several;
    EXPECT_NE(several.find("name=\"password\""), std::string::npos);

    // A second router over the same state, sessions and log that serves only one class. The class
    // can then be left out of the form, because there is nothing to choose.
    Router one(RouterSettings{"/t", false, {}}, std::vector<ServedClass>{{"4b", dir() / "4b"}}, *state_,
               PageFiles(dir() / "web"), dir() / "share", children_, log_);
    const Routed routed = one.route(request(http::verb::get, "/t/teacher"), Child, start_);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(routed));
    const std::string single = std::get<HttpResponse>(routed).body();
    EXPECT_EQ(single.find("name=\"class\""), std::string::npos) << single;
    EXPECT_NE(single.find("name=\"password\""), std::string::npos);
    // No "{{" may be left, which shows that the part for several classes was taken out and not
    // left as an unfilled placeholder.
    EXPECT_EQ(single.find("{{"), std::string::npos);
}

TEST_F(RouterTest, ATeachersSignInIsCheckedOnAWorkerAndRefusedWhenWrong)
{
    // The work is never run, and routed lives to the end of the test. It can hold one of the two
    // places for password checks all that time, so the calls of answer() below have to do with the
    // other.
    const Routed routed = route(request(http::verb::post, "/t/teacher", {}, "class=5a&password=x"), start_);
    // The hash is never worked out on the loop.
    ASSERT_TRUE(std::holds_alternative<SlowWork>(routed));

    // These rows must run before the password is set further down, since the first expects the
    // message for a class that has none.
    const struct {
        std::string body, message;
    } refused[] = {
        {"class=5a&password=chalk", "password is set for this class yet."},
        {"class=6c&password=chalk", "There is no class of that name here."},
        {"password=chalk", "There is no class of that name here."},  // two classes: it must be named
    };
    for (const auto& [body, message] : refused) {
        const HttpResponse response = answer(request(http::verb::post, "/t/teacher", {}, body), start_);
        EXPECT_NE(response.body().find(message), std::string::npos) << body;
        EXPECT_TRUE(cookieNamed(response, "tolvane_teacher").empty()) << body;
    }
    // A browser that keeps its cookie: its first few wrong passwords, then a wait, even
    // for the right one.
    state_->setPassword("5a", "chalk and slate");
    const std::string browser =
        cookieNamed(answer(request(http::verb::get, "/t/teacher"), start_), "tolvane_browser");
    // Each wrong password sends the same browser cookie, so the failures add up on that browser.
    // Once CleanFailures of them are reached, the right password is refused too, with no teacher's
    // cookie set.
    for (int k = 0; k < BrowserTable::CleanFailures; ++k) {
        const HttpResponse wrong =
            answer(request(http::verb::post, "/t/teacher", browser, "class=5a&password=chalk"), start_);
        EXPECT_NE(wrong.body().find("That password is not right."), std::string::npos);
    }
    const HttpResponse stopped =
        answer(request(http::verb::post, "/t/teacher", browser, "class=5a&password=chalk+and+slate"), start_);
    EXPECT_EQ(stopped.result(), http::status::too_many_requests);
    EXPECT_TRUE(cookieNamed(stopped, "tolvane_teacher").empty());
    // One that drops its cookie is held by its address after a few.
    int looked = 0;
    // No cookie is sent here, so the failures cannot add up on one browser. The exact number that
    // gets through is left open; it only has to stop well short of 200.
    for (int k = 0; k < 200; ++k) {
        const HttpResponse wrong =
            answer(request(http::verb::post, "/t/teacher", {}, "class=5a&password=chalk"), start_);
        if (wrong.result() == http::status::ok) ++looked;
    }
    EXPECT_LT(looked, 100);
}

TEST_F(RouterTest, OnlyTwoPasswordsAreHashedAtOnceAndTheRestAreToldToTryAgain)
{
    state_->setPassword("5a", "chalk and slate");
    const HttpRequest post = request(http::verb::post, "/t/teacher", {}, "class=5a&password=chalk");
    // An optional, so that this outcome can be destroyed on its own later while second stays
    // alive.
    std::optional<Routed> first = route(post, start_);
    const Routed second = route(post, start_);
    ASSERT_TRUE(std::holds_alternative<SlowWork>(*first));
    ASSERT_TRUE(std::holds_alternative<SlowWork>(second));
    // With both places taken the third request gets its answer at once, as a plain 503; it is not
    // queued behind the others.
    const Routed third = route(post, start_);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(third));
    EXPECT_EQ(std::get<HttpResponse>(third).result(), http::status::service_unavailable);
    // A check done, or dropped, makes room for the next.
    std::get<SlowWork>(*first).work()();
    // The first check has been run and is now destroyed as well, while second has not been run and
    // still keeps its place. So just one place is free for the request below.
    first.reset();
    EXPECT_TRUE(std::holds_alternative<SlowWork>(route(post, start_)));
}

TEST_F(RouterTest, ATeachersCookieOpensTheReportAndItsDownloadsOfTheirClass)
{
    // The report is made from the class's roster file. This single record is what the page and the
    // CSV below must show, the CSV as ",Annie,3-4,1,".
    std::ofstream(dir() / "5a" / PlayerRoster::FileName, std::ios::binary)
        << testing::rosterRecord("Annie", testing::mapWithDone({1}), 950, '3');
    const std::string cookie = teacherCookie(start_);
    EXPECT_NE(cookie.find("tolvane_teacher="), std::string::npos);
    // Asked for the sign-in page, a teacher who is signed in already is sent on to the report.
    EXPECT_EQ(answer(request(http::verb::get, "/t/teacher", cookie), start_)[http::field::location],
              "/t/teacher/report");

    const HttpResponse report = answer(request(http::verb::get, "/t/teacher/report", cookie), start_);
    EXPECT_EQ(report.result(), http::status::ok);
    EXPECT_NE(report.body().find("Annie"), std::string::npos);
    EXPECT_EQ(report["Content-Security-Policy"], "default-src 'self'");
    EXPECT_EQ(report[http::field::cache_control], "no-store");

    const HttpResponse csv = answer(request(http::verb::get, "/t/teacher/report.csv", cookie), start_);
    EXPECT_EQ(csv.result(), http::status::ok);
    // "attachment" makes the browser save the report as a file where it would otherwise show it.
    EXPECT_NE(csv[http::field::content_disposition].find("attachment"), std::string::npos);
    EXPECT_NE(csv.body().find(",Annie,3-4,1,"), std::string::npos);
    // With a valid session an unknown path under /t/teacher/ is a 404. The redirect to the sign-in
    // is for requests without one.
    EXPECT_EQ(answer(request(http::verb::get, "/t/teacher/secrets.txt", cookie), start_).result(),
              http::status::not_found);
    // A teacher's cookie opens no game.
    EXPECT_EQ(answer(request(http::verb::get, "/t/play", cookie), start_)[http::field::location], "/t/");
    // A teacher's session lasts an hour unused.
    EXPECT_EQ(answer(request(http::verb::get, "/t/teacher/report", cookie), start_ + 2h)[http::field::location],
              "/t/teacher");
}

TEST_F(RouterTest, AReportThatCannotBeReadIsAnErrorInTheLogNotACrash)
{
    const std::string cookie = teacherCookie(start_);
    // Another user's thing where the roster should be.
    std::filesystem::create_directory(dir() / "5a" / PlayerRoster::FileName);
    // A directory has the roster's name, so it cannot be read as a file. The error must end in a
    // 500 for this request and a log line naming the class and the address, and must not leave the
    // router as an exception.
    const HttpResponse report = answer(request(http::verb::get, "/t/teacher/report", cookie), start_);
    EXPECT_EQ(report.result(), http::status::internal_server_error);
    EXPECT_NE(logged_.str().find("class 5a: 192.0.2.7: the class's page cannot be made"), std::string::npos);
    const HttpResponse csv = answer(request(http::verb::get, "/t/teacher/report.csv", cookie), start_);
    EXPECT_EQ(csv.result(), http::status::internal_server_error);
    EXPECT_NE(logged_.str().find("class 5a: 192.0.2.7: the report cannot be made"), std::string::npos);
}

// The form token the teacher's page carries, read from a page of it.
std::string formTokenOf(const HttpResponse& page)
{
    // Relies on the page writing the value right after the name, in this order and with these
    // quotes. If the template's attributes change, the token comes back empty and the tests that
    // need it fail.
    constexpr std::string_view Field = "name=\"token\" value=\"";
    const std::size_t at = page.body().find(Field);
    if (at == std::string::npos) return {};
    const std::size_t start = at + Field.size();
    return page.body().substr(start, page.body().find('"', start) - start);
}

TEST_F(RouterTest, ATeachersChangeNeedsTheFormTokenOfTheSessionAndThePagesOrigin)
{
    // Kept to compare with the file after each case below: whatever the status, a request that is
    // refused or only previews must leave the roster as it was, byte for byte.
    const std::string roster = testing::rosterRecord("Annie", testing::mapWithDone({1}), 950, '3');
    std::ofstream(dir() / "5a" / PlayerRoster::FileName, std::ios::binary) << roster;
    const std::string cookie = teacherCookie(start_);
    // A second sign-in to the same class opens a second session. Its form token must not work with
    // the first session's cookie, which shows that tokens belong to a session and not to a class.
    const std::string other = teacherCookie(start_);
    const std::string token = formTokenOf(answer(request(http::verb::get, "/t/teacher/report", cookie), start_));
    ASSERT_FALSE(token.empty());
    const std::string otherToken = formTokenOf(answer(request(http::verb::get, "/t/teacher/report", other), start_));
    // The body of a change up to its token; each case appends the token it wants to send, or
    // leaves it out.
    const std::string mend = "change=retire&record=1&token=";
    const std::string own = "http://school.example:8080";
    // The status tells the two kinds of failure apart. A request with a teacher's session but a
    // wrong token or origin is forbidden, while one without such a session is redirected to sign
    // in. A right token does not make up for a missing or foreign origin. The last row is allowed
    // and still changes nothing, because it is only a preview.
    const struct {
        const char* what;
        std::string cookie, target, body, origin;
        http::status status;
    } cases[] = {
        {"no token", cookie, "/t/teacher/mend", "change=retire&record=1", own, http::status::forbidden},
        {"another session's token", cookie, "/t/teacher/mend", mend + otherToken, own, http::status::forbidden},
        {"no origin", cookie, "/t/teacher/mend", mend + token, "", http::status::forbidden},
        {"a page of another site", cookie, "/t/teacher/mend", mend + token, "http://evil.example",
         http::status::forbidden},
        {"origin null", cookie, "/t/teacher/mend", mend + token, "null", http::status::forbidden},
        // Without a teacher's session: back to signing in.
        {"no session", "", "/t/teacher/mend", mend + token, own, http::status::see_other},
        {"a child's cookie", childCookie(start_, "5a"), "/t/teacher/mend", mend + token, own, http::status::see_other},
        {"a preview without the token", cookie, "/t/teacher/preview", "change=retire&record=1", own,
         http::status::forbidden},
        {"the page's own preview", cookie, "/t/teacher/preview", mend + token, own, http::status::ok},
    };
    for (const auto& c : cases) {
        HttpRequest made = request(http::verb::post, c.target, c.cookie, c.body);
        if (!c.origin.empty()) made.set(http::field::origin, c.origin);
        EXPECT_EQ(answer(made, start_).result(), c.status) << c.what;
        std::ifstream in(dir() / "5a" / PlayerRoster::FileName, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), roster) << c.what;
    }
    EXPECT_NE(logged_.str().find("class 5a: 192.0.2.7: refused: a teacher's change without the page's form token"),
              std::string::npos);

    // The same request with cookie, token and origin all right. It comes after the table because
    // it rewrites the file that the cases compare with.
    HttpRequest made = request(http::verb::post, "/t/teacher/mend", cookie, mend + token);
    made.set(http::field::origin, "http://school.example:8080");
    const HttpResponse done = answer(made, start_);
    EXPECT_EQ(done.result(), http::status::ok);
    EXPECT_NE(done.body().find("Done: retire record 1."), std::string::npos);
    EXPECT_NE(logged_.str().find("class 5a: 192.0.2.7: the teacher changed: retire record 1\n"), std::string::npos);
    std::ifstream in(dir() / "5a" / PlayerRoster::FileName, std::ios::binary);
    // A retired record begins with ten dashes where the player's name was, which shows that the
    // change reached the file and not only the page.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 10), "----------");
}

TEST_F(RouterTest, TheCardsAddressHasTheSchemeTheBrowserUsedAsATrustedProxySaysIt)
{
    const std::string cookie = teacherCookie(start_);
    const auto trusted = [](const std::string& address) { return address == "10.0.0.1"; };
    // https is printed on the card only if a trusted connection says exactly that. Any other word,
    // such as "javascript", falls back to http and never reaches the page, and the last row has
    // the right word from a connection that is not trusted. The "</p>" at the end pins the whole
    // address, so nothing can follow it unnoticed.
    const struct {
        const char* connection;
        const char* proto;  // X-Forwarded-Proto, "" for none
        const char* address;
    } cases[] = {
        {"10.0.0.1", "https", "https://school.example:8080/t/</p>"},
        {"10.0.0.1", "http", "http://school.example:8080/t/</p>"},
        {"10.0.0.1", "javascript", "http://school.example:8080/t/</p>"},
        {"10.0.0.1", "", "http://school.example:8080/t/</p>"},
        {"192.0.2.7", "https", "http://school.example:8080/t/</p>"},
    };
    for (const auto& c : cases) {
        HttpRequest made = request(http::verb::get, "/t/teacher/card", cookie);
        ForwardingHeaders headers{{}, {"192.0.2.7"}, {}};
        if (*c.proto != '\0') {
            // The header goes into the request as well as into the ForwardingHeaders that
            // requestPeer judges. If the router read it from the request by itself, the untrusted
            // row would come out as https.
            made.set("X-Forwarded-Proto", c.proto);
            headers.forwardedProto.push_back(c.proto);
        }
        Routed routed = router_->route(made, requestPeer(Peer{c.connection, false}, headers, trusted), start_);
        ASSERT_TRUE(std::holds_alternative<SlowWork>(routed)) << c.connection << " " << c.proto;
        const HttpResponse card = std::get<SlowWork>(routed).work()();
        EXPECT_NE(card.body().find(std::string("<p class=\"card-address\">") + c.address), std::string::npos)
            << c.connection << " " << c.proto << "\n"
            << card.body();
    }
}

TEST_F(RouterTest, SigningOutEndsTheTeachersSessionAndANewCodeTakesTheOldOnesPlace)
{
    const std::string cookie = teacherCookie(start_);
    const std::string token = formTokenOf(answer(request(http::verb::get, "/t/teacher/code", cookie), start_));
    const std::string old = state_->codeOf("5a").shown();
    // Always sends the right cookie and origin, so the only thing that varies between these posts
    // is the form token.
    auto post = [&](const char* target, const std::string& body) {
        HttpRequest made = request(http::verb::post, target, cookie, body);
        made.set(http::field::origin, "http://school.example:8080");
        return answer(made, start_);
    };
    // The question changes nothing; the form it shows does.
    EXPECT_NE(answer(request(http::verb::get, "/t/teacher/code/new", cookie), start_).body().find(old),
              std::string::npos);
    EXPECT_EQ(state_->codeOf("5a").shown(), old);
    EXPECT_EQ(post("/t/teacher/code/new", "").result(), http::status::forbidden);
    EXPECT_EQ(state_->codeOf("5a").shown(), old);
    // The answer to the post shows the new code, and the state has it by then. The token stays
    // valid afterwards: the sign-out below still uses it, so a new class code does not touch the
    // teacher's session.
    const HttpResponse made = post("/t/teacher/code/new", "token=" + token);
    EXPECT_EQ(made.result(), http::status::ok);
    const std::string code = state_->codeOf("5a").shown();
    EXPECT_NE(code, old);
    EXPECT_NE(made.body().find(code), std::string::npos);
    EXPECT_NE(logged_.str().find("class 5a: 192.0.2.7: the teacher made a new class code"), std::string::npos);
    EXPECT_EQ(logged_.str().find(old), std::string::npos) << "a code is never logged";
    EXPECT_EQ(logged_.str().find(code), std::string::npos) << "a code is never logged";

    const HttpResponse card = answer(request(http::verb::get, "/t/teacher/card", cookie), start_);
    EXPECT_NE(card.body().find("http://school.example:8080/t/"), std::string::npos);
    EXPECT_NE(card.body().find(code), std::string::npos);
    // Read top down as one instruction: the QR code, else the address and the code, then Play.
    std::size_t before = 0;
    for (const char* next : {"class=\"card-qr\"", "class=\"card-address\"", "class=\"card-code\"", "then press Play"}) {
        const std::size_t at = card.body().find(next);
        // A text that is missing gives npos, the largest value there is, which would pass the
        // comparison of positions below. This check is what catches it.
        EXPECT_NE(at, std::string::npos) << next;
        EXPECT_GT(at, before) << next;
        before = at;
    }
    EXPECT_EQ(answer(request(http::verb::get, "/t/teacher/card.svg", cookie), start_)[http::field::content_type],
              "image/svg+xml");

    const HttpResponse out = post("/t/teacher/sign-out", "token=" + token);
    EXPECT_EQ(out[http::field::location], "/t/teacher");
    // Max-Age=0 tells the browser to delete its cookie. The requests after this one send the old
    // cookie all the same, to show that the session has ended on the server too.
    EXPECT_NE(std::string(out[http::field::set_cookie]).find("Max-Age=0"), std::string::npos);
    EXPECT_EQ(answer(request(http::verb::get, "/t/teacher/report", cookie), start_)[http::field::location],
              "/t/teacher");
    // Signing out twice does no harm: with the session gone, the request is led to the sign-in
    // page and not answered with an error.
    EXPECT_EQ(post("/t/teacher/sign-out", "token=" + token)[http::field::location], "/t/teacher");
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// The same handshake as for a game with only the target changed, so a refusal below cannot come
// from a header that is missing here but present there.
HttpRequest watchUpgrade(std::string target, std::string cookie, std::string origin)
{
    HttpRequest made = upgrade(std::move(cookie), std::move(origin));
    made.target(target);
    return made;
}

TEST_F(RouterTest, TheLiveViewAndItsWatchAreTheTeachersOfTheirClassOnly)
{
    const std::string teacher = teacherCookie(start_);
    const std::string child = childCookie(start_, "5a");
    std::vector<std::size_t> asked;
    // The callback stands in for the running games: it notes which class was asked for and reports
    // a single game with the number 7. It refers to the local asked, so no request may reach it
    // after this test has ended.
    router_->showLiveGames([&](std::size_t classIndex) {
        asked.push_back(classIndex);
        return std::vector<LiveGame>{LiveGame{7, {}, false}};
    });

    const HttpResponse json = answer(request(http::verb::get, "/t/teacher/now.json", teacher), start_);
    EXPECT_EQ(json.result(), http::status::ok);
    EXPECT_EQ(json[http::field::content_type], "application/json");
    EXPECT_EQ(json[http::field::cache_control], "no-store");
    EXPECT_NE(json.body().find("{\"class\":\"5a\",\"games\":[{\"game\":7,"), std::string::npos) << json.body();
    // One call, with index 1, the place of 5a in the fixture's list. The class comes from the
    // teacher's session, as the request names none.
    EXPECT_EQ(asked, std::vector<std::size_t>{1});
    // The page has the teacher's bar as the others do, signing out with the same form token.
    const HttpResponse live = answer(request(http::verb::get, "/t/teacher/now", teacher), start_);
    EXPECT_EQ(live.result(), http::status::ok);
    for (const char* wanted : {"Class 5a", "href=\"/t/teacher/report\"", "href=\"/t/teacher/now\"",
                               "href=\"/t/teacher/code\"", "action=\"/t/teacher/sign-out\"", "id=\"live-games\""})
        EXPECT_NE(live.body().find(wanted), std::string::npos) << wanted;
    EXPECT_EQ(live.body().find("{{"), std::string::npos);
    EXPECT_EQ(formTokenOf(live), formTokenOf(answer(request(http::verb::get, "/t/teacher/report", teacher), start_)));
    // Without the teacher's cookie: the script is refused, the pages lead to the sign-in.
    for (const std::string& cookie : {child, std::string()}) {
        EXPECT_EQ(answer(request(http::verb::get, "/t/teacher/now.json", cookie), start_).result(),
                  http::status::forbidden);
        for (const char* page : {"/t/teacher/now", "/t/teacher/watch?game=7"})
            EXPECT_EQ(answer(request(http::verb::get, page, cookie), start_)[http::field::location], "/t/teacher");
    }
    // Still the one call from now.json: neither the live page nor any refused request has asked
    // for the games.
    EXPECT_EQ(asked.size(), 1u);

    const std::string origin = "http://school.example:8080";
    // A watch needs what a game's upgrade needs, a session and the page's own origin, but the
    // session must be a teacher's. The outcome carries the class index beside the game number, so
    // the number is tied to the teacher's own class.
    const Routed watch = route(watchUpgrade("/t/teacher/watch/ws?game=7", teacher, origin), start_);
    ASSERT_TRUE(std::holds_alternative<WatchUpgrade>(watch));
    EXPECT_EQ(std::get<WatchUpgrade>(watch).classIndex, 1u);
    EXPECT_EQ(std::get<WatchUpgrade>(watch).game, 7u);
    struct Refused {
        HttpRequest made;
        http::status status;
    };
    // Each row departs from the accepted request above in one way. A child's cookie, no cookie,
    // and a foreign or missing origin are forbidden. A missing, negative or too long game number
    // is a bad request; 1234567890 would still fit in 32 bits, so it is not overflow that stops
    // it. The last row is a plain GET without the handshake, which gets upgrade_required although
    // its session and game number are right.
    for (const auto& [made, status] :
         {Refused{watchUpgrade("/t/teacher/watch/ws?game=7", child, origin), http::status::forbidden},
          Refused{watchUpgrade("/t/teacher/watch/ws?game=7", "", origin), http::status::forbidden},
          Refused{watchUpgrade("/t/teacher/watch/ws?game=7", teacher, "http://evil.example"), http::status::forbidden},
          Refused{watchUpgrade("/t/teacher/watch/ws?game=7", teacher, ""), http::status::forbidden},
          Refused{watchUpgrade("/t/teacher/watch/ws", teacher, origin), http::status::bad_request},
          Refused{watchUpgrade("/t/teacher/watch/ws?game=-1", teacher, origin), http::status::bad_request},
          Refused{watchUpgrade("/t/teacher/watch/ws?game=1234567890", teacher, origin), http::status::bad_request},
          Refused{request(http::verb::get, "/t/teacher/watch/ws?game=7", teacher), http::status::upgrade_required}})
        EXPECT_EQ(answer(made, start_).result(), status) << made.target() << " " << made[http::field::cookie];
    // Both outcomes leave a trace in the log: the accepted watch with class, address and game
    // number, and the one refused for its origin.
    EXPECT_NE(logged_.str().find("class 5a: 192.0.2.7: the teacher watches game 7"), std::string::npos);
    EXPECT_NE(logged_.str().find("refused: a teacher's watch from another site"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
