// The teacher's side of the Router that runs the class: its pages a hundred children at
// a time, the changes to its records, its code and card, and signing out. Every change
// is a POST from the page's own origin with the form token of the session; whatever
// reads a file or the state runs on a worker.

#include <charconv>
#include <sstream>
#include <utility>

#include "class/hall_setting.h"
#include "common/file_trouble.h"
#include "records/class_settings.h"
#include "records/record_directory.h"
#include "web/pages/class_card.h"
#include "web/pages/mending.h"
#include "web/pages/router.h"
#include "web/protocol/request_checks.h"

namespace tolvane {

namespace http = boost::beast::http;

namespace {

// Signing out sets this cookie again, empty. A browser replaces a cookie only when name and path
// agree, so a change of the name has to reach the place that sets it as well.
constexpr std::string_view TeacherCookie = "tolvane_teacher";

// "/teacher/report?page=2" gives "page=2", and an address without a question mark gives an empty
// view. The result points into the target, so it may not outlive the request.
std::string_view queryOf(std::string_view target)
{
    const std::size_t at = target.find('?');
    return at == std::string_view::npos ? std::string_view() : target.substr(at + 1);
}

// Falls back to page 1 for whatever is not wholly a number: a missing or empty field, "2x", "-1",
// or one too large for the type. A plain 0 passes and is raised to 1 by rosterPage.
std::size_t pageNumber(std::string_view query)
{
    const std::string text = formField(query, "page").value_or("1");
    std::size_t number = 1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Both tests are needed: from_chars reads "2x" as 2 without an error, and only the end pointer
    // shows that something was left over.
    return error == std::errc() && end == text.data() + text.size() ? number : 1;
}

// A teacher's page: never kept, and its forms send their origin (a page under
// "no-referrer" would send "null"), which only this site ever sees.
HttpResponse deskResponse(unsigned version, std::string page)
{
    HttpResponse response = basicResponse(version, http::status::ok, "text/html; charset=utf-8", std::move(page));
    response.set(http::field::cache_control, "no-store");
    response.set("Referrer-Policy", "same-origin");
    return response;
}

// Wraps a response already made on the worker as the step the event loop runs, for answers that
// have nothing to log or look up there. The response is moved out, so the step is good for one
// call.
SlowWork::Finish ready(HttpResponse response)
{
    return [response = std::move(response)]() mutable { return std::move(response); };
}

// Reads the setting in two forms: the wording for the page, and the yes or no that decides which
// way the page's button turns it.
HallSettingView hallSettingOf(const std::filesystem::path& directory)
{
    std::ostringstream text;
    showHallReset(directory, directory, text);
    const RecordDirectory folder(directory.string());
    // A directory that cannot be opened counts as a setting that was never made, which the return
    // below turns into off.
    const std::optional<bool> on = folder.fd() < 0 ? std::nullopt : ClassSettings::read(folder.fd()).hallReset();
    std::string shown = text.str();
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return {shown, on.value_or(false)};
}

// Tells the browser no detail of the trouble; the callers write that to the log before they answer
// with this.
HttpResponse unreadable(unsigned version)
{
    return plainResponse(version, http::status::internal_server_error,
                         "The class's files cannot be read just now; the server's log says why.");
}

}  // namespace

// The token belongs to this one session, so a frame is made anew for each request and fits no
// other teacher's page.
DeskFrame Router::deskFrame(std::size_t classIndex, const std::string& session) const
{
    return DeskFrame{settings_.basePath, classes_[classIndex].name,
                     pages_.staticAddress(settings_.basePath, "teacher.css"), forms_.tokenFor(session)};
}

// Asks for two proofs: an Origin header that suits the host, and the token that this session's
// pages carry. A request without an Origin or a Host is refused outright, as there is nothing to
// compare.
bool Router::formAllowed(const HttpRequest& request, const Peer& peer, const std::string& session) const
{
    const auto origin = request.find(http::field::origin);
    const auto host = request.find(http::field::host);
    if (origin == request.end() || host == request.end() ||
        !originAllowed(origin->value(), host->value(), peer.tls, settings_.allowedOrigins))
        return false;
    const std::optional<std::string> token = formField(request.body(), "token");
    return token && forms_.matches(session, *token);
}

// Settles the cheap questions first, on the event loop: the path, the method, the session and, for
// a POST, the form. Only then does it sign out at once or hand the file work to a worker. No value
// means that the path is not one of these and the caller should go on looking.
std::optional<Routed> Router::routeDesk(const HttpRequest& request, const Peer& peer, std::string_view rest,
                                        Clock::time_point now)
{
    constexpr std::string_view Paths[] = {"/teacher/report", "/teacher/child",    "/teacher/preview",
                                          "/teacher/mend",   "/teacher/code",     "/teacher/code/new",
                                          "/teacher/card",   "/teacher/card.svg", "/teacher/sign-out"};
    bool known = false;
    for (std::string_view path : Paths) known = known || path == rest;
    if (!known) return std::nullopt;

    const unsigned version = request.version();
    const std::string& base = settings_.basePath;
    const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    const bool post = request.method() == http::verb::post;
    // A preview changes no record, but it is sent as a form with the change's fields and the
    // token, so it is held to POST like the others.
    const bool changes = rest == "/teacher/preview" || rest == "/teacher/mend" || rest == "/teacher/sign-out";
    // Three groups: the changes take only POST; the new code's page takes GET for the question and
    // POST to make one; the rest only read. A GET of "/teacher/mend" is thus answered with "POST"
    // as the method allowed, and following a link cannot change a record.
    if (changes ? !post : rest == "/teacher/code/new" ? !get && !post : !get)
        return notAllowed(version, changes ? "POST" : rest == "/teacher/code/new" ? "GET, HEAD, POST" : "GET, HEAD");

    std::string session;
    // Also fills in the session's token, which the form check, the frame and signing out need
    // below.
    const std::optional<std::size_t> classIndex = teacherSession(request, now, &session);
    // A teacher whose session has ended signs in again; nothing is changed.
    if (post && !classIndex) return redirect(version, base + "/teacher");
    // Comes after the test for a session, since the form token is checked against it and the log
    // line needs its class.
    if (post && !formAllowed(request, peer, session)) {
        log_.write(classes_[*classIndex].name, peer.address,
                   "refused: a teacher's change without the page's form token or origin");
        return plainResponse(version, http::status::forbidden, "Forbidden");
    }
    if (!classIndex) return redirect(version, base + "/teacher");
    const std::size_t index = *classIndex;
    const DeskFrame frame = deskFrame(index, session);
    // The work below runs later and on another thread, so it captures copies of what it needs and
    // no reference to the request or the peer.
    const std::string address = peer.address;

    if (rest == "/teacher/sign-out") {
        // Ended on the server first: clearing the cookie only asks the browser to forget it, and a
        // kept copy should open nothing.
        teachers_.end(session);
        log_.write(classes_[index].name, address, "the teacher signed out");
        HttpResponse response = redirect(version, base + "/teacher");
        // Max-Age=0 makes the browser drop the cookie at once. The path is "/" without a base path
        // and "/PREFIX/" with one.
        response.set(http::field::set_cookie, std::string(TeacherCookie) + "=; Path=" + base +
                                                  "/; Max-Age=0; HttpOnly; SameSite=Strict" +
                                                  (settings_.tls ? "; Secure" : ""));
        return response;
    }

    if (rest == "/teacher/report" || rest == "/teacher/child") {
        // Copied into a string, because queryOf gives a view into the request and the worker reads
        // it later.
        const std::string query(queryOf(request.target()));
        const bool child = rest == "/teacher/child";
        return SlowWork{[this, version, index, address, frame, query, child]() -> SlowWork::Finish {
            // On a worker: the class's record files, read under the game's shared lock.
            try {
                const ClassRecords records = loadClass(classes_[index].directory);
                if (!child) {
                    const std::string filter = formField(query, "filter").value_or("");
                    return ready(deskResponse(version, deskPage(frame, records,
                                                                rosterPage(records, filter, pageNumber(query)), filter,
                                                                hallSettingOf(classes_[index].directory))));
                }
                // Compared as text, so there is no number to parse: "7" finds record 7, while
                // "07", "x" or a missing field finds none and gets the 404 below.
                const std::string wanted = formField(query, "record").value_or("");
                std::optional<RosterRow> found;
                forEachRow(records, [&](const RosterRow& row) {
                    if (std::to_string(row.number) == wanted) found = row;
                });
                if (!found) return ready(plainResponse(version, http::status::not_found, "There is no such record."));
                return ready(deskResponse(version, childPage(frame, records, *found)));
            } catch (const FileTrouble& trouble) {
                // The log is written in the returned step, on the event loop, not here on the
                // worker. The message is copied because the exception is gone once this block
                // ends.
                return [this, version, index, address, what = std::string(trouble.what())] {
                    log_.write(classes_[index].name, address, "the class's page cannot be made: " + what);
                    return unreadable(version);
                };
            }
        }};
    }

    if (rest == "/teacher/preview" || rest == "/teacher/mend") {
        // Read before any work is queued, so a body that describes no change costs no worker and
        // no lock.
        const std::optional<Mend> mend = mendOf(request.body());
        if (!mend) return plainResponse(version, http::status::bad_request, "That is no change the page makes.");
        // The one difference between the two addresses: both run the same change through runMend,
        // so a preview shows what the real one would do to the records as they stand.
        const Trial trial = rest == "/teacher/mend" ? Trial::Make : Trial::Preview;
        return SlowWork{[this, version, index, address, frame, mend = *mend, trial]() -> SlowWork::Finish {
            // On a worker: the change waits for the record's lock as the teacher's tool does.
            try {
                const MendResult result = runMend(classes_[index].directory, mend, trial);
                // A preview that succeeds leaves no line in the log; a change that was made or
                // refused does, in the step below.
                if (trial == Trial::Preview) return ready(deskResponse(version, previewPage(frame, mend, result)));
                return [this, version, index, address, frame, mend, result] {
                    log_.write(classes_[index].name, address,
                               (result.made ? "the teacher changed: " : "the teacher's change refused: ") +
                                   mendSummary(mend));
                    return deskResponse(version, madePage(frame, mend, result));
                };
            } catch (const FileTrouble& trouble) {
                // The log line names the change as well as the trouble, and says whether a preview
                // or the change itself failed.
                return [this, version, index, address, mend, trial, what = std::string(trouble.what())] {
                    log_.write(classes_[index].name, address,
                               std::string(trial == Trial::Make ? "the teacher's change failed: "
                                                                : "the teacher's preview failed: ") +
                                   mendSummary(mend) + ": " + what);
                    return unreadable(version);
                };
            }
        }};
    }

    // The code's pages, the card and its image: the state is a file, read on a worker.
    const bool makeNew = rest == "/teacher/code/new" && post;
    // The card's link is built on the host name the teacher's browser used. Without a Host header
    // the name stays empty, and the card and its image answer 400 below; the code's own pages need
    // no host.
    const auto host = request.find(http::field::host);
    const std::string hostName = host == request.end() ? std::string() : std::string(host->value());
    const bool tls = peer.tls;
    const std::string page(rest);
    return SlowWork{[this, version, index, address, frame, makeNew, hostName, tls, page]() -> SlowWork::Finish {
        const std::string& cls = classes_[index].name;
        try {
            // Only a POST makes a new code; a GET of the same address reads the present one and
            // asks the question.
            const ClassCode code = makeNew ? state_.newCode(cls) : state_.codeOf(cls);
            if (makeNew)
                return [this, version, index, address, frame, code] {
                    log_.write(classes_[index].name, address, "the teacher made a new class code");
                    return deskResponse(version, newCodeMade(frame, code));
                };
            if (page == "/teacher/code") return ready(deskResponse(version, classCodePage(frame, code)));
            if (page == "/teacher/code/new") return ready(deskResponse(version, newCodeQuestion(frame, code)));
            // From here on only the card and its image are left, and both need the full address
            // that the code is part of.
            const std::optional<std::string> link = classCodeAddress(hostName, tls, settings_.basePath, code);
            if (!link) return ready(plainResponse(version, http::status::bad_request, "No host was named."));
            // The page only names the image's address. The browser then asks for it separately,
            // and that request comes through this same function and builds its link anew.
            if (page == "/teacher/card")
                return ready(deskResponse(
                    version, classCardPage(frame, pages_.staticAddress(settings_.basePath, "card.css"), code, *link,
                                           settings_.basePath + "/teacher/card.svg")));
            HttpResponse image = basicResponse(version, http::status::ok, "image/svg+xml", qrCodeSvg(*link));
            // The image holds the class code, which can be replaced, so no copy is to be kept that
            // would show an old one. deskResponse sets this for the pages, but the image does not
            // go through it.
            image.set(http::field::cache_control, "no-store");
            return ready(std::move(image));
        } catch (const StateError& error) {
            // As with the record files, the reason goes to the log from the event loop, and the
            // browser gets only a general message.
            return [this, version, index, address, what = std::string(error.what())] {
                log_.write(classes_[index].name, address, "the class code cannot be read: " + what);
                return plainResponse(version, http::status::internal_server_error,
                                     "The class code cannot be read just now; the server's log says why.");
            };
        }
    }};
}

}  // namespace tolvane
