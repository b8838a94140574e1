// The teacher's live side of the Router: "Now playing", its JSON, and watching a game.
// Each answer is made on the loop from what the games say: nothing here waits.

#include <boost/beast/websocket/rfc6455.hpp>

#include "web/pages/now_playing.h"
#include "web/pages/router.h"
#include "web/protocol/request_checks.h"

namespace tolvane {

namespace http = boost::beast::http;

namespace {

// A game's number as the watch's address gives it: `?game=N`.
std::optional<unsigned> watchedGame(std::string_view target)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    const std::optional<std::string> field = formField(target.substr(question + 1), "game");
    // Nine digits at most: 999999999 fits a 32-bit unsigned, so the sum below cannot overflow.
    if (!field || field->empty() || field->size() > 9) return std::nullopt;
    unsigned number = 0;
    for (char c : *field) {
        if (c < '0' || c > '9') return std::nullopt;
        // "207" builds up as 2, 20, 207; leading zeros are accepted, so "007" is 7.
        number = number * 10 + unsigned(c - '0');
    }
    return number;
}

}  // namespace

// `rest` is compared whole, so it must come without the query; the game's number is read from the
// request's full target instead. The socket is handled first because it answers failures with a
// status, where the pages further down redirect.
Routed Router::routeLive(const HttpRequest& request, const Peer& peer, std::string_view rest, Clock::time_point now)
{
    const unsigned version = request.version();
    const std::string& base = settings_.basePath;
    std::string session;
    const std::optional<std::size_t> classIndex = teacherSession(request, now, &session);
    if (rest == "/teacher/watch/ws") {
        if (!boost::beast::websocket::is_upgrade(request))
            return plainResponse(version, http::status::upgrade_required, "This is the teacher's watch of a game");
        // Browsers let a page of another site open a WebSocket here and may send the session's
        // cookie along, so the session alone does not prove that the request came from our page.
        const bool fromHere = pageOriginRight(request, peer);
        if (!classIndex || !fromHere) {
            // Without a session there is no class to name, so the log gets an empty one; when both
            // checks fail, the missing session is the reason logged.
            log_.write(classIndex ? std::string_view(classes_[*classIndex].name) : std::string_view(), peer.address,
                       classIndex ? "refused: a teacher's watch from another site"
                                  : "refused: a watch without a teacher's session");
            return plainResponse(version, http::status::forbidden, "Forbidden");
        }
        const std::optional<unsigned> game = watchedGame(request.target());
        if (!game) return plainResponse(version, http::status::bad_request, "Which game?");
        // Only the number's form has been checked by now. The game is looked up after the upgrade,
        // and a missing one is reported over the socket.
        log_.write(classes_[*classIndex].name, peer.address, "the teacher watches game " + std::to_string(*game));
        return WatchUpgrade{*classIndex, *game};
    }
    const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    if (!get) return notAllowed(version, "GET, HEAD");
    if (rest == "/teacher/now.json") {
        // The page's script asks: no redirect for it to follow, only the refusal.
        if (!classIndex) return plainResponse(version, http::status::forbidden, "Forbidden");
        // With no source of live games set, the list is empty; calling an empty std::function
        // would throw.
        const std::vector<LiveGame> games = liveGames_ ? liveGames_(*classIndex) : std::vector<LiveGame>{};
        HttpResponse response = basicResponse(version, http::status::ok, "application/json",
                                              nowPlayingJson(classes_[*classIndex].name, games, GameStatus::Clock::now()));
        // The list changes as games start and end, so a stored copy must not answer a later
        // request.
        response.set(http::field::cache_control, "no-store");
        return response;
    }
    // From here a browser is opening a page, so a missing session leads to the teacher's entry,
    // even for an unknown path.
    if (!classIndex) return redirect(version, base + "/teacher");
    if (rest == "/teacher/now")
        return htmlPage(version, http::status::ok,
                        pages_.page("now.html", base, "", deskHeader(deskFrame(*classIndex, session))));
    if (rest == "/teacher/watch") return htmlPage(version, http::status::ok, pages_.page("watch.html", base, ""));
    return plainResponse(version, http::status::not_found, "Not found");
}

}  // namespace tolvane
