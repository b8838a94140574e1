// The teacher's side of the Router: signing in, and the class's report and downloads,
// each of which waits on a hash or the class's files and so runs on a worker.

#include <utility>

#include "common/file_trouble.h"
#include "web/pages/router.h"
#include "web/pages/teacher_pages.h"
#include "web/protocol/request_checks.h"

namespace tolvane {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view TeacherCookie = "tolvane_teacher";
constexpr std::string_view TooManySessions = "Too many are signed in to this server just now.";
constexpr std::string_view WrongPassword = "That password is not right.";
constexpr std::string_view NoPassword = "No teacher's password is set for this class yet.";
constexpr std::string_view UnknownClass = "There is no class of that name here.";
constexpr std::string_view Busy = "The server is checking other passwords just now. Try again in a moment.";
// Asked for only where there are several classes: with one, the password alone says which.
constexpr std::string_view ClassField =
    "<label for=\"class\">Class <span class=\"hint\">(the name the server lists)</span></label>\n"
    "<input id=\"class\" name=\"class\" type=\"text\" autocomplete=\"off\" autocapitalize=\"none\" "
    "spellcheck=\"false\" required>\n";

}  // namespace

// Gives the index into classes_ of the class whose teacher the cookie signs in. `token` is written
// only when a session is found, so callers must not read it otherwise.
std::optional<std::size_t> Router::teacherSession(const HttpRequest& request, Clock::time_point now,
                                                  std::string* token)
{
    const auto header = request.find(http::field::cookie);
    if (header == request.end()) return std::nullopt;
    const std::optional<std::string> value = cookieValue(header->value(), TeacherCookie);
    if (!value) return std::nullopt;
    credentials_.check();
    const std::optional<std::size_t> found = teachers_.find(*value, now);
    if (found && token != nullptr) *token = *value;
    return found;
}

HttpResponse Router::teacherPage(unsigned version, http::status status, std::string_view message) const
{
    return htmlPage(version, status,
                    pages_.page("teacher.html", settings_.basePath, message,
                                classes_.size() > 1 ? ClassField : std::string_view()));
}

// The order of the tests matters: the sign-in page first, then the live pages, then the desk, and
// what is left is taken as a download name.
Routed Router::routeTeacher(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now)
{
    const unsigned version = request.version();
    const std::string& base = settings_.basePath;
    const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    if (rest == "/teacher" || rest == "/teacher/") {
        if (get) {
            if (teacherSession(request, now)) return redirect(version, base + "/teacher/report");
            return offeringBrowser(teacherPage(version, http::status::ok, ""), request, peer, now);
        }
        if (request.method() != http::verb::post) return notAllowed(version, "GET, HEAD, POST");
        return signInTeacher(request, peer, now);
    }
    // These are prefix tests, so a download whose name began with "now" or "watch" would never
    // reach teacherFile.
    if (rest.starts_with("/teacher/now") || rest.starts_with("/teacher/watch")) return routeLive(request, peer, rest, now);
    // Asked before the method test below, so the desk can answer a POST; an empty result means the
    // path is not one of its own.
    if (std::optional<Routed> desk = routeDesk(request, peer, rest, now)) return std::move(*desk);
    if (!get) return notAllowed(version, "GET, HEAD");
    return teacherFile(request, peer, rest, now);
}

// Signing in has three stages. Here the class is found and the limits are applied; then a worker
// checks the password; then the function the worker returns counts the failure or opens the
// session. The cheap refusals come first, so a refused request never costs a hash.
Routed Router::signInTeacher(const HttpRequest& request, const Peer& peer, Clock::time_point now)
{
    const unsigned version = request.version();
    std::optional<std::size_t> classIndex;
    const std::optional<std::string> name = formField(request.body(), "class");
    // With one class the form has no class field, so a missing or empty name means that class. A
    // different name still fails: if the only class is "5b", posting "5c" falls through to the
    // loop, matches nothing and is answered as unknown.
    if (classes_.size() == 1 && (!name || name->empty() || *name == classes_[0].name)) {
        classIndex = 0;
    } else if (name) {
        for (std::size_t index = 0; index < classes_.size(); ++index)
            if (classes_[index].name == *name) classIndex = index;
    }
    // A closed class gets the same answer as one that does not exist.
    if (classIndex && classes_[*classIndex].closed) classIndex.reset();
    if (!classIndex) return teacherPage(version, http::status::ok, UnknownClass);
    // A class's password is guessed at in that class's limit, so one class's guesser
    // holds no other class's teacher back.
    std::optional<std::string> fresh;
    Guesser guesser = guesserOf(request, peer, now, fresh);
    if (const std::chrono::seconds wait = passwordGuesses_.waitFor(guesser, classes_[*classIndex].name, now);
        wait.count() > 0) {
        log_.refused(classes_[*classIndex].name, peer.address, "too many wrong teacher's passwords", now);
        return withBrowser(teacherPage(version, http::status::too_many_requests, tooManyTries(wait)), fresh);
    }
    // Each check holds a core and 7 MiB while it hashes: only so many at once, so that
    // posted passwords never take the games' processors.
    if (passwordChecks_->load() >= MostPasswordChecks) {
        HttpResponse busy = teacherPage(version, http::status::service_unavailable, Busy);
        busy.set(http::field::retry_after, "2");
        return withBrowser(std::move(busy), fresh);
    }
    // A shared_ptr runs its deleter even for a null pointer, so the slot is given back when the
    // last copy goes, whether the work ran, threw or was dropped. The deleter keeps its own copy
    // of the counter's pointer and does not need the Router for it.
    auto checking = std::shared_ptr<void>(nullptr, [checks = passwordChecks_](void*) { --*checks; });
    ++*passwordChecks_;
    std::string password = formField(request.body(), "password").value_or("");
    // Everything taken from the request and the peer is captured by value, since those references
    // need not outlive this call.
    return SlowWork{[this, version, index = *classIndex, address = peer.address, now, checking, fresh,
                     guesser = std::move(guesser), password = std::move(password)]() -> SlowWork::Finish {
        // On a worker: the state's file and the hash, nothing of the loop's. The check
        // counts until this work is let go.
        static_cast<void>(checking);
        const std::string& cls = classes_[index].name;
        bool known = false;
        bool right = false;
        std::string trouble;
        try {
            // A class with no password set skips the hash, and the two flags let the last stage
            // tell that case from a wrong password.
            known = state_.hasPassword(cls);
            right = known && state_.checkPassword(cls, password);
        } catch (const StateError& error) {
            trouble = error.what();
        }
        return [this, version, index, address, now, known, right, trouble, fresh, guesser] {
            const std::string& className = classes_[index].name;
            if (!trouble.empty()) log_.write(className, address, "the teacher's password cannot be read: " + trouble);
            if (!known) return withBrowser(teacherPage(version, http::status::ok, NoPassword), fresh);
            if (!right) {
                // A class with no password has already been answered, so no failure is counted
                // there. `now` is the time the request was routed, not the time the hash ended.
                passwordGuesses_.failed(guesser, className, now);
                log_.refused(className, address, "a wrong teacher's password", now);
                return withBrowser(teacherPage(version, http::status::ok, WrongPassword), fresh);
            }
            credentials_.check();
            // The session stores the class's index, not its name, so the order of classes_ must
            // not change while sessions are open.
            const std::optional<std::string> token = teachers_.open(index, now);
            if (!token) {
                log_.write(className, address, "refused: the sessions are full");
                return teacherPage(version, http::status::service_unavailable, TooManySessions);
            }
            log_.write(className, address, "the teacher signed in");
            HttpResponse response = redirect(version, settings_.basePath + "/teacher/report");
            response.set(http::field::set_cookie, cookieFor(TeacherCookie, *token));
            return withBrowser(std::move(response), fresh);
        };
    }};
}

// The session is looked up before the name, so without one even an unknown name leads to the
// sign-in page, and only a signed-in teacher sees "Not found".
Routed Router::teacherFile(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now)
{
    const unsigned version = request.version();
    const std::optional<std::size_t> classIndex = teacherSession(request, now);
    if (!classIndex) return redirect(version, settings_.basePath + "/teacher");
    // Needs a path of at least the prefix's nine characters, or substr throws; routeTeacher has
    // already answered the bare "/teacher". "/teacher/halls.csv" gives "halls.csv".
    const std::string_view name = rest.substr(std::string_view("/teacher/").size());
    std::optional<TeacherDownloadStream> download = teacherDownloadStream(classes_[*classIndex], name, share_);
    if (!download) return plainResponse(version, http::status::not_found, "Not found");
    // The status is settled before any record is read, so trouble met while writing the body goes
    // to the callback below, which logs it.
    HttpResponse head = basicResponse(version, http::status::ok, download->contentType, "");
    // The name needs no escaping inside the quotes: downloadName leaves only letters, digits, '-'
    // and '_' of the class's name.
    head.set(http::field::content_disposition, "attachment; filename=\"" + download->fileName + "\"");
    // Keeps browsers and proxies from storing the class's records, and makes each download a fresh
    // reading.
    head.set(http::field::cache_control, "no-store");
    // On a worker: the class's record files, read under the game's shared lock.
    return StreamedWork{std::move(head), std::move(download->write),
                        [this, index = *classIndex, address = peer.address](const std::string& what) {
                            log_.write(classes_[index].name, address, "the report cannot be made: " + what);
                        }};
}

}  // namespace tolvane
