/*
 * Decides which game a connection gets, and keeps the counts that limit how many run. join() finds
 * the session's class, gives back its running game or checks the limits and starts one, then
 * enters it under the session. The game calls back into finished() at its end, which returns what
 * join() counted and posts the entry's removal to the event loop. In between, a finished game is
 * still in the map, so the lookups test finished() as well. A class is known by its index, which
 * the per-class vectors share.
 */
#include "web/games/game_table.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <utility>

#include "records/level.h"
#include "web/protocol/client_address.h"
#include "web/protocol/frame.h"

namespace tolvane {

GameTable::GameTable(boost::asio::io_context& io, std::vector<PlayedClass> classes, GameLimits limits,
                     SessionTable& children, const EventLog& log)
    : io_(io), classes_(std::move(classes)), classRunning_(classes_.size(), 0),
      classClosed_(classes_.size(), 0), limits_(limits), children_(children),
      log_(log), reaper_(io)
{
}

std::variant<std::shared_ptr<Game>, GameRefusal> GameTable::join(const std::string& session,
                                                                 const std::shared_ptr<GameViewer>& viewer,
                                                                 const std::string& address, Clock::time_point now,
                                                                 const std::string& browser)
{
    const std::optional<std::size_t> classIndex = children_.find(session, now);
    if (!classIndex || *classIndex >= classes_.size())
        return GameRefusal{encodeFrame(FrameType::Ended, endReason(GameEnd::Expired))};
    const std::size_t index = *classIndex;
    const PlayedClass& cls = classes_[index];
    // Looked up before the stop, closed-class and limit checks, so a running game can be resumed
    // even when no new one may start. A finished game not yet removed is passed over, and its
    // entry is replaced below.
    if (const auto it = games_.find(session); it != games_.end() && !it->second.game->finished()) {
        log_.write(cls.name, address, "game resumed");
        it->second.game->attach(viewer);
        return it->second.game;
    }
    if (stopping_) return GameRefusal{encodeFrame(FrameType::Ended, endReason(GameEnd::Server))};
    if (classClosed_[index]) return GameRefusal{encodeFrame(FrameType::Ended, endReason(GameEnd::Expired))};
    const std::string host = addressKeys(address).host;
    const bool classFull = classRunning_[index] >= limits_.classGames;
    // A host without an entry has no games. With addressGames at 6, the sixth game starts at a
    // count of 5 and the seventh is refused.
    const auto fromHost = hostRunning_.find(host);
    const bool hostFull = fromHost != hostRunning_.end() && fromHost->second >= limits_.addressGames;
    // Another session of this browser (its code typed again) already plays.
    const bool browserPlays = !browser.empty() && browserGames_.contains(browser);
    // When several limits are met, the browser's comes first and the class's goes before the
    // address's: with 40 of 40 in the class and 6 of 6 at the address, the log says the class is
    // full and the page gets "full", not "place".
    if (classFull || hostFull || browserPlays || running_ >= limits_.maxGames) {
        log_.refused(cls.name, address,
                     browserPlays ? "this browser has its game"
                     : classFull  ? "the class is full"
                     : hostFull   ? "this address has its games"
                                  : "the server is full",
                     now);
        // The page says why, so that a teacher knows whom to ask: the class's and the
        // server's own limits are "full", an address's and a browser's their own.
        return GameRefusal{encodeFrame(FrameType::Refused, browserPlays ? "browser" : (hostFull && !classFull) ? "place" : "full")};
    }
    // Waits until the child has run the program or failed. Nothing is counted yet, so a failure
    // has nothing to undo.
    auto started = startGame(cls.launch);
    if (const auto* failure = std::get_if<StartFailure>(&started)) {
        log_.write(cls.name, address, "game not started: " + failure->reason);
        return GameRefusal{encodeFrame(FrameType::Ended, endReason(GameEnd::Error))};
    }
    // The callbacks keep the class's index, not `cls`, because addClass() may move the vector's
    // elements.
    auto game = std::make_shared<Game>(
        io_, std::get<StartedGame>(started), GameSetting{++lastNumber_, limits_.grace, cls.padCharacters},
        [this, session, index, address, browser](Game& ended, GameEnd end) {
            finished(ended, end, session, index, address, browser);
        },
        [this, index, address](const GameEvent& event) { heard(event, index, address); });
    // Counted before start() and attach(), since finished() takes each of these back.
    ++classRunning_[index];
    ++hostRunning_[host];
    if (!browser.empty()) browserGames_[browser] = session;
    ++running_;
    games_[session] = Entry{game, index};
    children_.hold(session, true);
    // A weak pointer, so that waiting for the process does not itself keep the game alive.
    reaper_.watch(game->pid(), [weak = std::weak_ptr<Game>(game)](int status) {
        if (auto ended = weak.lock()) ended->exited(status);
    });
    log_.write(cls.name, address, "game started");
    game->start();
    game->attach(viewer);
    return game;
}

void GameTable::stop()
{
    stopping_ = true;
    // A copy: a game that ends at once changes the table.
    const auto games = games_;
    for (const auto& [session, entry] : games) entry.game->hangUp(GameEnd::Server);
}

void GameTable::addClass(PlayedClass played)
{
    // The three vectors grow together, and classes are only appended, so indices held by running
    // games stay right.
    classes_.push_back(std::move(played));
    classRunning_.push_back(0);
    classClosed_.push_back(0);
}

void GameTable::closeClass(std::size_t classIndex, bool closed)
{
    classClosed_[classIndex] = closed ? 1 : 0;
}

std::vector<LiveGame> GameTable::liveGames(std::size_t classIndex) const
{
    std::vector<LiveGame> live;
    for (const auto& [session, entry] : games_) {
        if (entry.classIndex != classIndex || entry.game->finished()) continue;
        live.push_back(LiveGame{entry.game->number(), entry.game->status(), entry.game->watched()});
    }
    // The map has no order; numbers rise with each start, so sorting by them gives the starting
    // order.
    std::sort(live.begin(), live.end(), [](const LiveGame& a, const LiveGame& b) { return a.number < b.number; });
    return live;
}

std::shared_ptr<Game> GameTable::gameToWatch(std::size_t classIndex, unsigned number) const
{
    // Numbers run across all classes, so the class must match too: another class's game is not
    // found by its number.
    for (const auto& [session, entry] : games_)
        if (entry.classIndex == classIndex && entry.game->number() == number && !entry.game->finished())
            return entry.game;
    return nullptr;
}

void GameTable::heard(const GameEvent& event, std::size_t classIndex, const std::string& address) const
{
    const auto* reset = std::get_if<ResetEvent>(&event);
    if (reset == nullptr) return;
    // A code that is no level is still logged, as an unknown one.
    const std::optional<Level> level = Level::ofCode(reset->level);
    const std::string named = level ? std::string(level->label()) : std::string("an unknown level");
    log_.write(classes_[classIndex].name, address, "a child reset the Hall of Fame of " + named);
}

void GameTable::finished(Game& game, GameEnd end, const std::string& session, std::size_t classIndex,
                         const std::string& address, const std::string& browser)
{
    // An empty browser was never entered, so it finds nothing here.
    if (const auto it = browserGames_.find(browser); it != browserGames_.end() && it->second == session)
        browserGames_.erase(it);
    --classRunning_[classIndex];
    --running_;
    // The same address gives the same key as in join(). A count going from 2 to 1 stays; from 1 to
    // 0 its entry goes, so the map holds only hosts with games.
    if (const auto it = hostRunning_.find(addressKeys(address).host); it != hostRunning_.end() && --it->second <= 0)
        hostRunning_.erase(it);
    std::string what = "game ended (" + std::string(endReason(end)) + ")";
    // The game's own word for why it failed, which it writes once its terminal is given back.
    if (end == GameEnd::Error) {
        if (const std::string line = game.errorLine(); !line.empty()) what += ": " + line;
    }
    log_.write(classes_[classIndex].name, address, what);
    // At once, so that a session ended meanwhile starts no other game.
    children_.hold(session, false);
    // Not from inside the game's own call.
    boost::asio::post(io_, [this, session, which = &game] {
        const auto it = games_.find(session);
        // The session may have started another game before this runs. That one was made while the
        // entry still held the old game, so their addresses differ and the new entry stays.
        if (it == games_.end() || it->second.game.get() != which) return;
        games_.erase(it);
    });
}

}  // namespace tolvane
