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
constexpr std::string_view TooManyTries = "Too many tries. Wait a minute, then try again.";
constexpr std::string_view WrongPassword = "That password is not right.";
constexpr std::string_view NoPassword = "No teacher's password is set for this class yet.";
constexpr std::string_view UnknownClass = "There is no class of that name here.";

HttpResponse unreadable(unsigned version)
{
    return plainResponse(version, http::status::internal_server_error,
                         "The class's files cannot be read just now; the server's log says why.");
}

}  // namespace

std::optional<std::size_t> Router::teacherSession(const HttpRequest& request, Clock::time_point now)
{
    const auto header = request.find(http::field::cookie);
    if (header == request.end()) return std::nullopt;
    const std::optional<std::string> value = cookieValue(header->value(), TeacherCookie);
    if (!value) return std::nullopt;
    return teachers_.find(*value, now);
}

HttpResponse Router::teacherPage(unsigned version, http::status status, std::string_view message) const
{
    return htmlPage(version, status, pages_.page("teacher.html", settings_.basePath, message));
}

Routed Router::routeTeacher(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now)
{
    const unsigned version = request.version();
    const std::string& base = settings_.basePath;
    const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    if (rest == "/teacher" || rest == "/teacher/") {
        if (get) {
            if (teacherSession(request, now)) return redirect(version, base + "/teacher/report");
            return teacherPage(version, http::status::ok, "");
        }
        if (request.method() != http::verb::post) return notAllowed(version, "GET, HEAD, POST");
        return signInTeacher(request, peer, now);
    }
    if (rest.starts_with("/teacher/now") || rest.starts_with("/teacher/watch")) return routeLive(request, peer, rest, now);
    if (!get) return notAllowed(version, "GET, HEAD");
    return teacherFile(request, peer, rest, now);
}

Routed Router::signInTeacher(const HttpRequest& request, const Peer& peer, Clock::time_point now)
{
    const unsigned version = request.version();
    if (passwordTries_.waitFor(peer.address, now).count() > 0) {
        log_.write({}, peer.address, "refused: too many wrong teacher's passwords");
        return teacherPage(version, http::status::too_many_requests, TooManyTries);
    }
    std::optional<std::size_t> classIndex;
    const std::optional<std::string> name = formField(request.body(), "class");
    if (classes_.size() == 1 && (!name || name->empty() || *name == classes_[0].name)) {
        classIndex = 0;
    } else if (name) {
        for (std::size_t index = 0; index < classes_.size(); ++index)
            if (classes_[index].name == *name) classIndex = index;
    }
    if (!classIndex) return teacherPage(version, http::status::ok, UnknownClass);
    std::string password = formField(request.body(), "password").value_or("");
    return SlowWork{[this, version, index = *classIndex, address = peer.address, now,
                     password = std::move(password)]() -> SlowWork::Finish {
        // On a worker: the state's file and the hash, nothing of the loop's.
        const std::string& cls = classes_[index].name;
        bool known = false;
        bool right = false;
        std::string trouble;
        try {
            known = state_.hasPassword(cls);
            right = known && state_.checkPassword(cls, password);
        } catch (const StateError& error) {
            trouble = error.what();
        }
        return [this, version, index, address, now, known, right, trouble] {
            const std::string& className = classes_[index].name;
            if (!trouble.empty()) log_.write(className, address, "the teacher's password cannot be read: " + trouble);
            if (!known) return teacherPage(version, http::status::ok, NoPassword);
            if (!right) {
                passwordTries_.failed(address, now);
                log_.write(className, address, "refused: a wrong teacher's password");
                return teacherPage(version, http::status::ok, WrongPassword);
            }
            log_.write(className, address, "the teacher signed in");
            const std::string token = teachers_.open(index, now);
            HttpResponse response = redirect(version, settings_.basePath + "/teacher/report");
            response.set(http::field::set_cookie, cookieFor(TeacherCookie, token));
            return response;
        };
    }};
}

Routed Router::teacherFile(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now)
{
    const unsigned version = request.version();
    const std::optional<std::size_t> classIndex = teacherSession(request, now);
    if (!classIndex) return redirect(version, settings_.basePath + "/teacher");
    std::string name;
    if (rest != "/teacher/report") {
        name = rest.substr(std::string_view("/teacher/").size());
        bool known = false;
        for (std::string_view download : TeacherDownloadNames) known = known || download == name;
        if (!known) return plainResponse(version, http::status::not_found, "Not found");
    }
    return SlowWork{[this, version, index = *classIndex, address = peer.address, name]() -> SlowWork::Finish {
        // On a worker: the class's record files, read under the game's shared lock.
        const ServedClass& served = classes_[index];
        try {
            if (name.empty()) {
                std::string page = teacherReportPage(served, settings_.basePath, share_);
                const std::string styles = inlineStyleSources(page);
                HttpResponse response =
                    basicResponse(version, http::status::ok, "text/html; charset=utf-8", std::move(page));
                // The report carries its style inline: exactly its own, by hash.
                response.set("Content-Security-Policy", "default-src 'self'; style-src 'self' " + styles);
                response.set(http::field::cache_control, "no-store");
                return [response = std::move(response)]() mutable { return std::move(response); };
            }
            std::optional<TeacherDownload> download = teacherDownload(served, name, share_);
            if (!download) return [version] { return plainResponse(version, http::status::not_found, "Not found"); };
            HttpResponse response =
                basicResponse(version, http::status::ok, download->contentType, std::move(download->body));
            response.set(http::field::content_disposition, "attachment; filename=\"" + download->fileName + "\"");
            response.set(http::field::cache_control, "no-store");
            return [response = std::move(response)]() mutable { return std::move(response); };
        } catch (const FileTrouble& trouble) {
            return [this, version, index, address, what = std::string(trouble.what())] {
                log_.write(classes_[index].name, address, "the report cannot be made: " + what);
                return unreadable(version);
            };
        }
    }};
}

}  // namespace tolvane
