// tolvane-web: the class server. Reads the command line, readies each class's directory
// and serves the classes' games to their browsers; `code` and `password` change the
// server's state.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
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

std::optional<InstalledTree> installedTree()
{
    const std::filesystem::path own = ownDirectory();
    if (own.empty()) return std::nullopt;
    std::error_code error;
    if (std::filesystem::equivalent(own, TOLVANE_WEB_BUILD_DIR, error))
        return InstalledTree{own / "tolvane", own / "share" / "tolvane", own / "web"};
    const std::filesystem::path share = (own / TOLVANE_SHARE_FROM_BIN).lexically_normal();
    return InstalledTree{(own / TOLVANE_GAME_FROM_BIN / "tolvane").lexically_normal(), share, share / "web"};
}

// A class directory's name: its last component.
std::string nameOf(const std::filesystem::path& directory)
{
    std::filesystem::path path = directory.lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    return path.filename().string();
}

struct ClassesOrError {
    std::vector<ServedClass> classes;
    std::string error;
};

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
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(served.directory, error);
        if (error) return {{}, served.directory.string() + ": " + error.message()};
        served.directory = absolute.lexically_normal();
    }
    if (!options.className.empty()) {
        std::erase_if(classes, [&](const ServedClass& served) { return served.name != options.className; });
        if (classes.empty()) return {{}, options.classesFile->string() + ": no class is named " + options.className};
    }
    return {std::move(classes), {}};
}

int changeState(const WebOptions& options, const std::vector<ServedClass>& classes, ServerState& state)
{
    if (options.command == WebOptions::Command::Code) {
        if (options.newCode && classes.size() > 1) return refuse("--new makes one class's code: give --class NAME");
        for (const ServedClass& served : classes) {
            const ClassCode code = options.newCode ? state.newCode(served.name) : state.codeOf(served.name);
            std::cout << "class " << served.name << ": code " << code.shown() << '\n';
        }
        return 0;
    }
    if (classes.size() > 1) return refuse("a password is for one class: give --class NAME");
    const ServedClass& served = classes.front();
    if (::isatty(STDIN_FILENO)) std::cerr << "Teacher's password for class " << served.name << ": " << std::flush;
    const std::string password = readPassword(STDIN_FILENO);
    if (::isatty(STDIN_FILENO)) std::cerr << '\n';
    if (password.empty()) return refuse("no password was given; nothing was changed");
    state.setPassword(served.name, password);
    std::cout << "class " << served.name << ": the teacher's password is set\n";
    return 0;
}

// Children and sockets: as many descriptors as the system lets this user have.
void raiseOpenFiles()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// After the loop: any game still there is killed (its object's end) and reaped.
void reapTheRest()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t got = ::waitpid(-1, nullptr, WNOHANG);
        if (got < 0 && errno == ECHILD) return;
        if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The teacher's slow answers (pages, changes, downloads, password hashes) run on so many
// threads at most; a download holds one while it is sent.
constexpr std::size_t Workers = 4;

int serve(const WebOptions& options, const std::vector<ServedClass>& classes, ServerState& state)
{
    const std::optional<InstalledTree> tree = installedTree();
    if (!tree) return refuse("/proc/self/exe: cannot tell where this program is installed");
    std::vector<PlayedClass> played;
    for (const ServedClass& served : classes) {
        const PlayDirectorySetUp setUp(served.directory, tree->share);
        if (auto failed = setUp.make()) return refuse(failed->path.string() + ": " + failed->reason);
        if (auto failed = setUp.ready()) return refuse(failed->path.string() + ": " + failed->reason);
        if (::access(served.directory.c_str(), R_OK | W_OK | X_OK) != 0)
            return refuse(served.directory.string() + ": " + std::strerror(errno));
        // Read now, before the loop runs: the pad's keys for every game of the class.
        AnswerCharacters pad = answerCharacters(served.directory);
        if (!pad.trouble.empty())
            std::cerr << "tolvane-web: class " << served.name << ": " << pad.trouble
                      << " (the answer pad offers only what was read)\n";
        played.push_back({served.name, GameLaunch{tree->game, served.directory}, std::move(pad.characters)});
        state.codeOf(served.name);  // a class's first start makes its code
    }
    if (::access(tree->game.c_str(), X_OK) != 0) return refuse(tree->game.string() + ": " + std::strerror(errno));

    PageFiles pages(tree->page);
    if (!pages.missing().empty())
        std::cerr << "tolvane-web: " << tree->page.string() << ": missing " << pages.missing() << '\n';

    std::signal(SIGPIPE, SIG_IGN);
    raiseOpenFiles();
    {
        // The loop outlives all else here: what its handlers hold when they are dropped with
        // it (a connection, a game, which is killed then) needs only the loop and the count.
        boost::asio::io_context io(1);
        const EventLog log(std::cerr, EventLog::Writes::Gathered);
        LogFlusher flusher(io, log);
        SessionTable children = Router::childSessions();
        GameTable games(io, std::move(played),
                        GameLimits{options.classGames, options.maxGames, std::chrono::seconds(options.graceSeconds),
                                   options.addressGames},
                        children, log);
        Router router(RouterSettings{options.basePath, options.tls(), options.allowedOrigins, options.addressGames},
                      classes, state, std::move(pages), tree->share, children, log);
        router.showLiveGames([&games](std::size_t classIndex) { return games.liveGames(classIndex); });
        // Joined before the router goes: no worker is left holding it.
        boost::asio::thread_pool workers(Workers);
        auto count = std::make_shared<ConnectionCount>();
        auto limits = std::make_shared<ConnectionLimits>(ConnectionCaps{options.addressConnections, options.maxConnections});
        const ConnectionRules rules{std::chrono::seconds(options.requestSeconds), std::chrono::minutes(10),
                                    options.trustedProxies};
        Listener listener(io,
                          ListenSettings{options.listenAddress, options.port, options.basePath, options.tlsCertificate,
                                         options.tlsKey},
                          ConnectionParts{router, games, workers, log, rules, count, limits});
        if (auto failed = listener.listen()) return refuse(*failed);
        std::cout << "listening on " << listener.url() << '\n';
        for (const ServedClass& served : classes)
            std::cout << "class " << served.name << ": code " << state.codeOf(served.name).shown() << '\n';
        std::cout << std::flush;
        OrderlyStop stop(io, listener, games, limits);
        stop.arm();
        listener.start();
        io.run();
        workers.stop();
        workers.join();
    }
    reapTheRest();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // No other process of this user (a game, after a flaw in it) reads this one's memory
    // (its sessions, a password typed in) through /proc or a debugger.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto parsed = parseWebCommandLine(arguments);
    if (const auto* wrong = std::get_if<CommandLineError>(&parsed)) {
        std::cerr << "tolvane-web: " << wrong->message << " (tolvane-web --help tells the options)\n";
        return 2;
    }
    const WebOptions& options = std::get<WebOptions>(parsed);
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
        const std::filesystem::path stateDirectory = options.stateDirectory.value_or(ServerState::defaultDirectory());
        if (stateDirectory.empty()) return refuse("~/.local/state/tolvane-web: no home directory is known; give --state");
        ServerState state(stateDirectory);
        if (options.command != WebOptions::Command::Serve) return changeState(options, found.classes, state);
        return serve(options, found.classes, state);
    } catch (const StateError& error) {
        return refuse(error.what());
    } catch (const std::system_error& error) {
        return refuse(std::string("standard input: ") + error.what());
    }
}
