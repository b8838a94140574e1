// tolvane-web: the class server. Reads the command line, readies each class's directory
// and serves the classes' games to their browsers; `code` and `password` change the
// server's state.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <algorithm>
#include <functional>
#include <memory>
#include <variant>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <iostream>
#include <thread>

#include "web/state/class_code.h"
#include "web/state/classes_file.h"
#include "web/command_line.h"
#include "common/installed_tree.h"
#include "common/own_location.h"
#include "common/owner_switch.h"
#include "web/pages/page_files.h"
#include "web/state/password_input.h"
#include "common/play_directory_set_up.h"
#include "common/user_class.h"
#include "common/play_directory.h"
#include "web/state/server_state.h"
#include "version.h"
#include "web/games/answer_characters.h"
#include "web/games/game_table.h"
#include "web/net/listener.h"
#include "web/net/log_flusher.h"
#include "web/net/orderly_stop.h"
#include "web/pages/router.h"
#include "web/state/event_log.h"

namespace {

using namespace tolvane;

// Returns the exit status 1 along with the message, so that a caller can end with return
// refuse(...). A command line or configuration that cannot be followed is answered in main
// instead, with status 2.
int refuse(const std::string& why)
{
    std::cerr << "tolvane-web: " << why << '\n';
    return 1;
}

// Where the game, the files a class directory is readied with, and the page's files are.
struct InstalledTree {
    std::filesystem::path game;
    std::filesystem::path share;
    std::filesystem::path page;
};

// Tells the two layouts apart by the program's own directory: in the build tree the game, share
// and web directories lie beside the program, while in an installed tree they are reached by
// relative paths set at build time. Empty when the program's own directory cannot be told, which
// ends serve with an error.
std::optional<InstalledTree> installedTree()
{
    const std::filesystem::path own = ownDirectory();
    if (own.empty()) return std::nullopt;
    std::error_code error;
    // The overload with an error code does not throw: when the build directory no longer exists,
    // as on a machine that only has the installed tree, the answer is false and the installed
    // layout is taken.
    if (std::filesystem::equivalent(own, TOLVANE_WEB_BUILD_DIR, error))
        return InstalledTree{own / "tolvane", own / "share" / "tolvane", own / "web"};
    // Normalised as text only, without following symbolic links: a relative part such as ../share
    // joined to /opt/x/bin gives /opt/x/share.
    const std::filesystem::path share = (own / TOLVANE_SHARE_FROM_BIN).lexically_normal();
    return InstalledTree{(own / TOLVANE_GAME_FROM_BIN / "tolvane").lexically_normal(), share, share / "web"};
}

// A class directory's name: its last component.
std::string nameOf(const std::filesystem::path& directory)
{
    std::filesystem::path path = directory.lexically_normal();
    // A path with a trailing slash has an empty last component, so its parent is taken first:
    // /srv/maths/ becomes /srv/maths, and the name is maths.
    if (!path.has_filename()) path = path.parent_path();
    return path.filename().string();
}

// An empty error means the classes are good; otherwise the classes are empty and the error is the
// text to show.
struct ClassesOrError {
    std::vector<ServedClass> classes;
    std::string error;
};

// Takes the classes from the first source that applies: the classes file of the options, then the
// single directory given, then the directory the launcher would choose. The paths are then made
// absolute and the list narrowed to the class asked for. Used at start and again by Reload on a
// worker, so it hands back its errors as text and leaves the printing of them to the caller.
ClassesOrError classesOf(const WebOptions& options)
{
    std::vector<ServedClass> classes;
    if (options.classesFile) {
        ClassesFileResult read = readClassesFile(*options.classesFile);
        if (!read.error.empty()) return {{}, read.error};
        if (read.classes.empty()) return {{}, options.classesFile->string() + ": names no class"};
        classes = std::move(read.classes);
    } else if (options.directory) {
        classes.push_back({nameOf(*options.directory), *options.directory});
    } else {
        // The launcher's rule, with the classes file of the tree this program came with.
        const std::filesystem::path own = ownDirectory();
        const std::filesystem::path system =
            own.empty() ? std::filesystem::path() : classesFile((own / TOLVANE_PREFIX_FROM_BIN).lexically_normal(), TOLVANE_SYSCONFDIR);
        const PlayDirectoryChoice choice =
            choosePlayDirectory({[](const char* name) -> const char* { return std::getenv(name); }, system, processGroups()});
        for (const std::string& notice : choice.notices) std::cerr << "tolvane-web: " << notice << '\n';
        if (choice.directory.empty()) return {{}, "~/.local/share/tolvane: no home directory is known; give --dir"};
        classes.push_back({nameOf(choice.directory), choice.directory});
    }
    for (ServedClass& served : classes) {
        // Made absolute against the working directory and normalised, so that Reload can compare a
        // directory read again with the one kept: /srv/a/../b and /srv/b count as the same.
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(served.directory, error);
        if (error) return {{}, served.directory.string() + ": " + error.message()};
        served.directory = absolute.lexically_normal();
    }
    // Narrowed last, once the whole list has been read, so that a fault in another class's entry
    // is still reported.
    if (!options.className.empty()) {
        std::erase_if(classes, [&](const ServedClass& served) { return served.name != options.className; });
        if (classes.empty()) return {{}, options.classesFile->string() + ": no class is named " + options.className};
    }
    return {std::move(classes), {}};
}

// Carries out the code and password commands and returns the exit status. It works on the state
// directory alone and needs no running server; a server running on the same state notices a
// changed credential through its check each second.
int changeState(const WebOptions& options, const std::vector<ServedClass>& classes, ServerState& state)
{
    if (options.command == WebOptions::Command::Code) {
        // Checked before the loop, so that a refused --new has changed no class's code. Without
        // --new, the codes of several classes may be shown in one go.
        if (options.newCode && classes.size() > 1) return refuse("--new makes one class's code: give --class NAME");
        for (const ServedClass& served : classes) {
            const ClassCode code = options.newCode ? state.newCode(served.name) : state.codeOf(served.name);
            std::cout << "class " << served.name << ": code " << code.shown() << '\n';
        }
        return 0;
    }
    if (classes.size() > 1) return refuse("a password is for one class: give --class NAME");
    const ServedClass& served = classes.front();
    // Only a terminal gets prompts and the second question; with a pipe or a file as standard
    // input one line is read in silence.
    const bool typed = ::isatty(STDIN_FILENO) != 0;
    const auto ask = [typed](const std::string& prompt) {
        std::string given = readPassword(STDIN_FILENO, [&] {
            if (typed) std::cerr << prompt << std::flush;
        });
        // Ends the prompt's line on the terminal, as the Enter typed unseen does not show there.
        if (typed) std::cerr << '\n';
        return given;
    };
    const std::string password = ask("Teacher's password for class " + served.name + ": ");
    // Checked before the second question, so an empty line or an input with nothing in it leaves
    // the old password in force.
    if (password.empty()) return refuse("no password was given; nothing was changed");
    // Typed unseen, a slip would lock the teacher out, so it is typed twice; a script's
    // one line is what it means.
    if (typed && ask("The same password again: ") != password)
        return refuse("the two passwords differ; nothing was changed");
    state.setPassword(served.name, password);
    std::cout << "class " << served.name << ": the teacher's password is set\n";
    return 0;
}

// Children and sockets: as many descriptors as the system lets this user have.
void raiseOpenFiles()
{
    rlimit limit{};
    // An unprivileged process may raise its soft limit up to the hard one. When either call fails
    // the server goes on with the limit it has, as this is a help and not a condition for serving.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// After the loop: any game still there is killed (its object's end) and reaped.
void reapTheRest()
{
    // Bounds the wait at about three seconds, so that a child stuck in the kernel cannot keep the
    // server from ending. The steady clock keeps a change of the system's time from stretching or
    // cutting the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t got = ::waitpid(-1, nullptr, WNOHANG);
        if (got < 0 && errno == ECHILD) return;
        // Zero means children remain but none has ended yet, so it pauses briefly; after a child
        // is reaped the next one is tried at once. The loop ends early once waitpid reports
        // ECHILD, that no child is left.
        if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The teacher's slow answers (pages, changes, downloads, password hashes) run on so many
// threads at most; a download holds one while it is sent.
constexpr std::size_t Workers = 4;

// Why root may not serve a class: its games would leave root's files in a directory of
// another user's, which that user's own games then cannot open.
std::optional<std::string> anotherUsersClass(const std::filesystem::path& directory)
{
    struct stat status {};
    // No objection when the server is not root, when root owns the directory, or when stat fails,
    // as it does for a directory that does not exist yet and is made later in readyClass.
    if (::geteuid() != 0 || ::stat(directory.c_str(), &status) != 0 || status.st_uid == 0) return std::nullopt;
    const OwnerIdentity owner = identityOf(status.st_uid, status.st_gid);
    // With a known name the text reads like "user teacher (uid 1000)", without one like "uid
    // 1000"; it is used twice in the sentence below.
    const std::string who = owner.name ? "user " + *owner.name + " (uid " + std::to_string(owner.uid) + ")"
                                       : "uid " + std::to_string(owner.uid);
    return "belongs to " + who + ", and a server run by root would leave root's files in it: run tolvane-web as " + who;
}

// A class readied to play: its directory made and filled in, its pad's keys read.
std::variant<PlayedClass, std::string> readyClass(const ServedClass& served, const InstalledTree& tree)
{
    // Comes before the set-up, since making or filling the directory as root would already leave
    // root's files in it.
    if (auto refused = anotherUsersClass(served.directory)) return served.directory.string() + ": " + *refused;
    const PlayDirectorySetUp setUp(served.directory, tree.share);
    if (auto failed = setUp.make()) return failed->path.string() + ": " + failed->reason;
    if (auto failed = setUp.ready()) return failed->path.string() + ": " + failed->reason;
    // Asked after the set-up, when the directory should exist: a directory that was there before
    // may still be closed to this user. Search permission is needed as well as reading and
    // writing, to open files inside it.
    if (::access(served.directory.c_str(), R_OK | W_OK | X_OK) != 0)
        return served.directory.string() + ": " + std::strerror(errno);
    // Read now, before the class is served: the pad's keys for every game of the class.
    AnswerCharacters pad = answerCharacters(served.directory);
    // Trouble with the pad's keys is only a warning: the class is still served, with the
    // characters that could be read.
    if (!pad.trouble.empty())
        std::cerr << "tolvane-web: class " << served.name << ": " << pad.trouble
                  << " (the answer pad offers only what was read)\n";
    return PlayedClass{served.name, GameLaunch{tree.game, served.directory}, std::move(pad.characters)};
}

// What the server is told to do, read from the command line and the configuration file
// (at start, and again at SIGHUP); the reason when it cannot be followed.
struct Told {
    // When wrong is not empty the options are the defaults and must not be used.
    WebOptions options;
    std::string wrong;
};

// Declared ahead of its definition because Reload calls it from its worker.
Told optionsOf(const std::vector<std::string_view>& arguments);

// SIGHUP: the configuration and the classes file are read again, and the classes readied,
// on a worker; then, on the loop, the new classes are served, those gone closed once
// their games end, and the limits are those read. No game ends.
class Reload {
public:
    // The references must outlive this object, and the object must outlive the work it posts,
    // which captures this. serve sees to both: it declares Reload after what it refers to, and
    // joins the workers before the block ends.
    Reload(boost::asio::io_context& io, boost::asio::thread_pool& workers, std::vector<std::string_view> arguments,
           const WebOptions& started, InstalledTree tree, ServerState& state, Router& router, GameTable& games,
           Listener& listener, std::vector<ServedClass> classes, const EventLog& log)
        : io_(io), workers_(workers), arguments_(std::move(arguments)), started_(started), tree_(std::move(tree)),
          state_(state), router_(router), games_(games), listener_(listener), classes_(std::move(classes)), log_(log),
          signals_(io, SIGHUP)
    {
    }

    // An asio wait hears one signal, so the handler arms itself again after each. An error, such
    // as a cancelled wait, ends the chain.
    void arm()
    {
        signals_.async_wait([this](const boost::system::error_code& error, int) {
            if (error) return;
            // A signal that comes while a read is under way starts no second one, so two results
            // can never be applied out of order.
            if (!busy_) read();
            arm();
        });
    }

private:
    // What the worker hands to the loop. When wrong is empty, readied has one entry for each entry
    // of classes, at the same index; an empty entry stands for a class already known or one that
    // could not be readied.
    struct Read {
        std::string wrong;
        WebOptions options;
        std::vector<ServedClass> classes;
        std::vector<std::optional<PlayedClass>> readied;  // for each class new to the server
        std::vector<std::string> troubles;
    };

    void read()
    {
        busy_ = true;
        // The names are copied on the loop, because classes_ belongs to the loop and the worker
        // must not read it while it may change. Closed classes are among them, so one that comes
        // back is reopened rather than readied anew.
        std::vector<std::string> known;
        for (const ServedClass& served : classes_) known.push_back(served.name);
        // Reading files and filling directories can be slow, so it is done off the loop, and
        // running games and connections are not held up meanwhile.
        boost::asio::post(workers_, [this, known = std::move(known)] {
            auto read = std::make_shared<Read>();
            const Told told = optionsOf(arguments_);
            read->wrong = told.wrong;
            read->options = told.options;
            if (read->wrong.empty()) {
                ClassesOrError found = classesOf(told.options);
                read->wrong = found.error;
                read->classes = std::move(found.classes);
            }
            if (read->wrong.empty()) {
                for (const ServedClass& served : read->classes) {
                    if (std::find(known.begin(), known.end(), served.name) != known.end()) {
                        // An empty place keeps readied in step with classes, which apply relies on
                        // when it looks up both with the same index.
                        read->readied.emplace_back();
                        continue;
                    }
                    auto readied = readyClass(served, tree_);
                    std::string trouble;
                    if (auto* wrong = std::get_if<std::string>(&readied)) {
                        trouble = *wrong;
                    } else {
                        // The code is made here, before the class is served. A failure becomes
                        // this class's trouble instead of an exception that leaves the worker, and
                        // the other classes go on.
                        try {
                            state_.codeOf(served.name);
                        } catch (const StateError& error) {
                            trouble = error.what();
                        }
                    }
                    if (trouble.empty()) {
                        read->readied.emplace_back(std::get<PlayedClass>(std::move(readied)));
                    } else {
                        read->readied.emplace_back();
                        read->troubles.push_back("class " + served.name + " is not served: " + trouble);
                    }
                }
            }
            // Goes back to the loop, since the router, the games, the listener and classes_ are
            // changed there. The shared pointer keeps the result alive until apply has run.
            boost::asio::post(io_, [this, read] { apply(*read); });
        });
    }

    // Runs on the loop in three steps: known classes are kept or reopened and new ones added, then
    // classes no longer named are closed, then the limits are set. With a and b served and b and c
    // read, named starts as 0 0, becomes 0 1 for b and 0 1 1 once c is appended, so only a, at
    // index 0, is closed.
    void apply(const Read& read)
    {
        busy_ = false;
        // Wrong settings leave the server as it was, as nothing has been touched at this point.
        if (!read.wrong.empty()) {
            log_.write({}, {}, "SIGHUP: nothing changed, as " + read.wrong);
            return;
        }
        for (const std::string& trouble : read.troubles) log_.write({}, {}, "SIGHUP: " + trouble);
        std::vector<char> named(classes_.size(), 0);
        for (std::size_t at = 0; at < read.classes.size(); ++at) {
            const ServedClass& served = read.classes[at];
            const auto known = std::find_if(classes_.begin(), classes_.end(),
                                            [&](const ServedClass& kept) { return kept.name == served.name; });
            if (known != classes_.end()) {
                // The position in classes_ is the number by which the router and the games know
                // the class. Entries are therefore never erased or reordered: a class that is gone
                // is only marked closed and keeps its index.
                const std::size_t index = std::size_t(known - classes_.begin());
                named[index] = 1;
                if (known->closed) {
                    known->closed = false;
                    router_.reopenClass(index);
                    games_.closeClass(index, false);
                    log_.write(served.name, {}, "SIGHUP: the class is served again");
                }
                // Only logged: the kept entry and the games' launch stay with the old directory,
                // so the line is written again at each SIGHUP until the restart.
                if (served.directory != known->directory)
                    log_.write(served.name, {}, "SIGHUP: its new directory is played in from the next start");
                continue;
            }
            if (!read.readied[at]) continue;
            // The router is asked first because it can refuse. Adding to the games or to classes_
            // before its answer would leave their indexes out of step with the router's.
            if (!router_.addClass(served)) {
                log_.write(served.name, {}, "SIGHUP: the class is not served: a server serves no more classes");
                continue;
            }
            games_.addClass(*read.readied[at]);
            classes_.push_back(served);
            // Keeps named as long as classes_, so the closing loop below neither reads past its
            // end nor closes the class just added.
            named.push_back(1);
            log_.write(served.name, {}, "SIGHUP: the class is served from now on");
        }
        for (std::size_t index = 0; index < classes_.size(); ++index) {
            // A class already closed is passed over, so that it is closed and logged once and not
            // at each SIGHUP.
            if (named[index] || classes_[index].closed) continue;
            classes_[index].closed = true;
            router_.closeClass(index);
            games_.closeClass(index, true);
            log_.write(classes_[index].name, {}, "SIGHUP: the class is closed: its games go on to their end");
        }
        const WebOptions& now = read.options;
        // These limits can change while the server runs; the ones compared below were given to the
        // listener, the router or the connections at start and stay as they were.
        games_.setLimits(
            GameLimits{now.classGames, now.maxGames, std::chrono::seconds(now.graceSeconds), now.addressGames});
        router_.setLongestSession(std::chrono::hours(now.sessionHours));
        // Compared with the options the server started with, not with those of the last SIGHUP:
        // the notice repeats while a difference remains and stops once the old value is put back.
        const bool fixed = now.listenAddress != started_.listenAddress || now.port != started_.port ||
                           now.basePath != started_.basePath || now.tlsCertificate != started_.tlsCertificate ||
                           now.tlsKey != started_.tlsKey || now.allowedOrigins != started_.allowedOrigins ||
                           now.stateDirectory != started_.stateDirectory ||
                           now.trustedProxies != started_.trustedProxies ||
                           now.addressConnections != started_.addressConnections ||
                           now.maxConnections != started_.maxConnections ||
                           now.requestSeconds != started_.requestSeconds ||
                           now.networkSignIns != started_.networkSignIns;
        // The same files, renewed: the connections from now on get the new certificate.
        if (auto failed = listener_.reloadCertificate()) log_.write({}, {}, "SIGHUP: the TLS certificate stays: " + *failed);
        if (fixed)
            log_.write({}, {},
                       "SIGHUP: where it listens, its base path, TLS, allowed origins, trusted proxies, the "
                       "connections' and the network's sign-in limits and the state change at the next start");
        log_.write({}, {}, "SIGHUP: the configuration and the classes are read again");
    }

    boost::asio::io_context& io_;
    boost::asio::thread_pool& workers_;
    // Views into the arguments of main, which last as long as the process, so they can be parsed
    // again at each SIGHUP.
    const std::vector<std::string_view> arguments_;
    const WebOptions started_;
    const InstalledTree tree_;
    ServerState& state_;
    Router& router_;
    GameTable& games_;
    Listener& listener_;
    std::vector<ServedClass> classes_;  // by index, as the router and the games know them
    const EventLog& log_;
    boost::asio::signal_set signals_;
    // Set in read and cleared in apply, both on the loop, so it needs no lock.
    bool busy_ = false;
};

// Readies every class before the port is opened, then builds the parts in an order that matters:
// locals are destroyed in reverse, so each part is declared after those it refers to. Returns 0
// after a clean run of the loop, and 1 when the start is refused or the loop reports otherwise.
int serve(const std::vector<std::string_view>& arguments, const WebOptions& options,
          const std::vector<ServedClass>& classes, ServerState& state)
{
    const std::optional<InstalledTree> tree = installedTree();
    if (!tree) return refuse("/proc/self/exe: cannot tell where this program is installed");
    std::vector<PlayedClass> played;
    // Asked before any directory is made, so that a list too long leaves nothing behind.
    if (classes.size() > Router::MostClasses) return refuse("a server serves at most 1024 classes");
    for (const ServedClass& served : classes) {
        auto readied = readyClass(served, *tree);
        // At start one class that cannot be readied stops the whole server, while the operator is
        // there to see the reason.
        if (auto* wrong = std::get_if<std::string>(&readied)) return refuse(*wrong);
        played.push_back(std::get<PlayedClass>(std::move(readied)));
        state.codeOf(served.name);  // a class's first start makes its code
    }
    // Found out now rather than at the first game a pupil starts.
    if (::access(tree->game.c_str(), X_OK) != 0) return refuse(tree->game.string() + ": " + std::strerror(errno));

    PageFiles pages(tree->page);
    if (!pages.missing().empty())
        std::cerr << "tolvane-web: " << tree->page.string() << ": missing " << pages.missing() << '\n';

    std::signal(SIGPIPE, SIG_IGN);
    // Until the loop hears it: a SIGHUP while the server starts ends nothing.
    std::signal(SIGHUP, SIG_IGN);
    raiseOpenFiles();
    // Declared outside the block because it is read after everything in the block is gone.
    bool clean = true;
    {
        // The loop outlives all else here: what its handlers hold when they are dropped with
        // it (a connection, a game, which is killed then) needs only the loop and the count.
        boost::asio::io_context io(1);
        const EventLog log(std::cerr, EventLog::Writes::Gathered);
        LogFlusher flusher(io, log);
        // Handed to both the games and the router, so that the two go by the same sessions.
        SessionTable children = Router::childSessions();
        // The played classes are in the order of classes, which the router gets below, so an index
        // means the same class to both.
        GameTable games(io, std::move(played),
                        GameLimits{options.classGames, options.maxGames, std::chrono::seconds(options.graceSeconds),
                                   options.addressGames},
                        children, log);
        Router router(RouterSettings{options.basePath, options.tls(), options.allowedOrigins, options.addressGames,
                                     options.networkSignIns},
                      classes, state, std::move(pages), tree->share, children, log);
        // The router asks the games through this function. The games are declared before the
        // router and so are still there for as long as it is.
        router.showLiveGames([&games](std::size_t classIndex) { return games.liveGames(classIndex); });
        router.setLongestSession(std::chrono::hours(options.sessionHours));
        // Joined before the router goes: no worker is left holding it.
        boost::asio::thread_pool workers(Workers);
        auto count = std::make_shared<ConnectionCount>();
        auto limits = std::make_shared<ConnectionLimits>(ConnectionCaps{options.addressConnections, options.maxConnections});
        const ConnectionRules rules{std::chrono::seconds(options.requestSeconds), std::chrono::minutes(10),
                                    options.trustedProxies};
        Listener listener(io,
                          ListenSettings{options.listenAddress, options.port, options.basePath, options.tlsCertificate,
                                         options.tlsKey},
                          ConnectionParts{router, games, workers, log, rules, count, limits,
                                          std::make_shared<IdleConnections>()});
        // Nothing has been printed at this point, so the line that says it is listening appears
        // only once the port is really held.
        if (auto failed = listener.listen()) return refuse(*failed);
        std::cout << "listening on " << listener.url() << '\n';
        for (const ServedClass& served : classes)
            std::cout << "class " << served.name << ": code " << state.codeOf(served.name).shown() << '\n';
        std::cout << std::flush;
        OrderlyStop stop(io, listener, games, limits);
        stop.arm();
        Reload reload(io, workers, arguments, options, *tree, state, router, games, listener, classes, log);
        reload.arm();
        // A new code or password made beside the server ends its sessions even when no
        // one comes to use them.
        boost::asio::steady_timer credentials(io);
        // A chain of waits of one second: each handler checks and then starts the next wait. It
        // needs a named std::function because a lambda cannot name itself, and it may capture by
        // reference since the loop has stopped running handlers before these locals go.
        std::function<void()> checkCredentials = [&] {
            credentials.expires_after(std::chrono::seconds(1));
            credentials.async_wait([&](const boost::system::error_code& error) {
                if (error) return;
                router.checkCredentials();
                checkCredentials();
            });
        };
        checkCredentials();
        // Comes last, so that the stop, the reload and the credential check are in place before
        // connections are taken.
        listener.start();
        clean = runLoop(io, log, [&stop] { stop.stop(); });
        // stop drops the work not yet begun, and join waits for what is running. Without the join
        // a worker could still be using the router, the games or Reload while the block destroys
        // them.
        workers.stop();
        workers.join();
    }
    reapTheRest();
    return clean ? 0 : 1;
}

// The configuration file of the installed tree, when it has one: none in the build tree.
std::optional<std::filesystem::path> installedConfig()
{
    const std::filesystem::path own = ownDirectory();
    std::error_code error;
    // No directory or the build tree means no file, so a server run while developing does not pick
    // up the system's settings.
    if (own.empty() || std::filesystem::equivalent(own, TOLVANE_WEB_BUILD_DIR, error)) return std::nullopt;
    const std::filesystem::path file =
        systemConfigDirectory((own / TOLVANE_PREFIX_FROM_BIN).lexically_normal(), TOLVANE_SYSCONFDIR) / "tolvane" /
        "web.conf";
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    return file;
}

// Parses the command line twice: alone, to learn the command and which configuration file is
// meant, and then merged with that file's settings. Each failure comes back as text, as it runs at
// start, where main prints it, and at SIGHUP, where it is logged.
Told optionsOf(const std::vector<std::string_view>& arguments)
{
    auto parsed = parseWebCommandLine(arguments);
    if (const auto* wrong = std::get_if<CommandLineError>(&parsed)) return {{}, wrong->message};
    const WebOptions& given = std::get<WebOptions>(parsed);
    // Answered before the configuration file is read, so that help and version still work when
    // that file is broken.
    if (given.command == WebOptions::Command::Help || given.command == WebOptions::Command::Version) return {given, {}};
    const std::optional<std::filesystem::path> file = given.configFile ? given.configFile : installedConfig();
    if (!file) return {given, {}};
    const ConfigFileResult read = readConfigFile(*file);
    if (!read.error.empty()) return {{}, read.error};
    auto merged = withSettings(arguments, read.settings, file->string());
    if (const auto* wrong = std::get_if<CommandLineError>(&merged)) return {{}, wrong->message};
    // Refers to the strings inside merged, which must stay in place while the views made from them
    // are parsed.
    const std::vector<std::string>& texts = std::get<std::vector<std::string>>(merged);
    auto again = parseWebCommandLine(std::vector<std::string_view>(texts.begin(), texts.end()));
    // The command line alone has already passed, so an error that shows only now came with the
    // file's settings, and the file is named.
    if (const auto* wrong = std::get_if<CommandLineError>(&again)) return {{}, file->string() + ": " + wrong->message};
    return {std::get<WebOptions>(again), {}};
}

}  // namespace

int main(int argc, char** argv)
{
    // No other process of this user (a game, after a flaw in it) reads this one's memory
    // (its sessions, a password typed in) through /proc or a debugger.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const Told told = optionsOf(arguments);
    if (!told.wrong.empty()) {
        std::cerr << "tolvane-web: " << told.wrong << " (tolvane-web --help tells the options)\n";
        return 2;
    }
    const WebOptions& options = told.options;
    if (options.command == WebOptions::Command::Help) {
        std::cout << WebUsage;
        return 0;
    }
    if (options.command == WebOptions::Command::Version) {
        std::cout << "tolvane-web " << Version << '\n';
        return 0;
    }
    try {
        const ClassesOrError found = classesOf(options);
        if (!found.error.empty()) return refuse(found.error);
        // An empty default means no home directory was found. It is refused here, as an empty path
        // would otherwise be taken as the place of the state.
        const std::filesystem::path stateDirectory = options.stateDirectory.value_or(ServerState::defaultDirectory());
        if (stateDirectory.empty()) return refuse("~/.local/state/tolvane-web: no home directory is known; give --state");
        ServerState state(stateDirectory);
        // The commands that change the state end here, before anything is readied, opened or
        // started; they need only the classes' names and the state.
        if (options.command != WebOptions::Command::Serve) return changeState(options, found.classes, state);
        return serve(arguments, options, found.classes, state);
    } catch (const StateError& error) {
        return refuse(error.what());
    } catch (const std::system_error& error) {
        return refuse(std::string("standard input: ") + error.what());
    }
}
