// The game as a process on a terminal of its own (a pseudo-terminal of 80 x 25): its
// start-up time to a complete title screen, what it costs while it waits for a key
// (CPU share of one core and wake-ups per second), and the bytes and time it takes to
// show one key typed into the name field and into the answer field, and what the
// installed launcher adds to the start-up. The game is $TOLVANE, or the tolvane beside
// this program's directory; the problem banks are the ones beside the game. The
// launcher is $TOLVANE_LAUNCHER, an installed games/tolvane (bench/run.sh installs one).

#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "game_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto IdleSpan = 5s;

using tolvane::bench::gamePath;

// The installed launcher; empty when none is named.
std::filesystem::path launcherPath()
{
    const char* path = std::getenv("TOLVANE_LAUNCHER");
    return path ? std::filesystem::absolute(path) : std::filesystem::path();
}

// How the game starts: itself in its directory, or through the launcher with TOLVANE_DIR
// naming the directory, which is readied already or empty, as at a class's first start;
// or through the launcher with the directory the class of the user's group in a long
// classes file.
enum class Start { Direct, Launcher, LauncherFirstTime, LauncherByClass };

// The classes file of the launcher's tree, when it is a tree of its own (never /usr's).
std::filesystem::path benchClassesFile()
{
    const auto prefix = std::filesystem::weakly_canonical(launcherPath().parent_path() / "..");
    if (prefix == "/" || prefix == "/usr") return {};
    return prefix / "etc" / "tolvane" / "classes";
}

// CPU time and context switches of a process so far.
struct Usage {
    double cpuSeconds = 0;
    long voluntarySwitches = 0;
};

Usage usageOf(pid_t pid)
{
    Usage usage;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream schedstat(proc + "/schedstat");  // nanoseconds on the CPU, first
    long long nanoseconds = 0;
    if (schedstat >> nanoseconds) usage.cpuSeconds = double(nanoseconds) / 1e9;
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:"))
            usage.voluntarySwitches = std::stol(line.substr(line.find(':') + 1));
    }
    return usage;
}

// The game started in a fresh directory on a pseudo-terminal; ended with SIGTERM.
class GameOnTerminal {
public:
    explicit GameOnTerminal(bool withBanks = false, Start start = Start::Direct)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
        dir_ = pattern;
        const std::string program = start == Start::Direct ? gamePath() : launcherPath().string();
        if (withBanks)
            for (const char* bank : {"bnlvl34.dat", "bnlvl56.dat"})
                std::filesystem::copy_file(std::filesystem::path(gamePath()).parent_path() / bank, dir_ / bank);
        if (start == Start::LauncherByClass) {
            classes_ = benchClassesFile();
            const group* own = getgrgid(getgid());
            if (classes_.empty() || own == nullptr || std::filesystem::exists(classes_))
                throw std::runtime_error("no classes file of the bench's own can be written");
            std::filesystem::create_directories(classes_.parent_path());
            std::ofstream file(classes_);
            for (int other = 1; other <= 300; ++other)
                file << "class" << other << " /srv/tolvane/class" << other << '\n';
            file << own->gr_name << ' ' << dir_.string() << '\n';
        }
        if (start == Start::Launcher || start == Start::LauncherByClass) {
            const auto installed = launcherPath().parent_path() / ".." / "share" / "games" / "tolvane";
            for (const char* name : {"bnlvl34.dat", "bnlvl56.dat", "vendora"})
                std::filesystem::copy_file(installed / name, dir_ / name,
                                           std::filesystem::copy_options::overwrite_existing);
        }
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        started_ = Clock::now();
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty failed");
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            if (start == Start::LauncherByClass)
                unsetenv("TOLVANE_DIR");
            else
                setenv("TOLVANE_DIR", dir_.c_str(), 1);
            unsetenv("LC_ALL");
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    ~GameOnTerminal()
    {
        kill(pid_, SIGTERM);
        drain(20ms);
        waitpid(pid_, nullptr, 0);
        close(master_);
        std::filesystem::remove_all(dir_);
        if (!classes_.empty()) std::filesystem::remove(classes_);
    }

    GameOnTerminal(const GameOnTerminal&) = delete;
    GameOnTerminal& operator=(const GameOnTerminal&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    // Reads until `text` has come; false after `timeout` without it.
    bool waitFor(const std::string& text, Clock::duration timeout = 10s)
    {
        const auto until = Clock::now() + timeout;
        while (seen_.find(text) == std::string::npos) {
            if (Clock::now() >= until || !readSome(until - Clock::now())) return false;
        }
        seen_.clear();
        return true;
    }

    // Reads until nothing has come for `quiet`; the number of bytes read.
    std::size_t drain(Clock::duration quiet)
    {
        std::size_t total = seen_.size();
        seen_.clear();
        while (readSome(quiet)) {
            total += seen_.size();
            seen_.clear();
        }
        return total;
    }

    // Time until the first byte comes, at most `timeout`.
    Clock::duration firstByte(Clock::duration timeout)
    {
        const auto from = Clock::now();
        readSome(timeout);
        return Clock::now() - from;
    }

    void send(const std::string& bytes)
    {
        if (write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            throw std::runtime_error("could not type");
    }

private:
    bool readSome(Clock::duration timeout)
    {
        pollfd entry{master_, POLLIN, 0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        if (::poll(&entry, 1, int(std::max<long long>(ms, 0))) <= 0) return false;
        char bytes[4096];
        const ssize_t n = read(master_, bytes, sizeof bytes);
        if (n <= 0) return false;
        seen_.append(bytes, std::size_t(n));
        return true;
    }

    std::filesystem::path dir_;
    std::filesystem::path classes_;  // written for the start, removed after it
    pid_t pid_ = -1;
    int master_ = -1;
    Clock::time_point started_;
    std::string seen_;
};

void measureIdle(benchmark::State& state, GameOnTerminal& game)
{
    game.drain(100ms);
    const Usage before = usageOf(game.pid());
    std::this_thread::sleep_for(IdleSpan);
    const Usage after = usageOf(game.pid());
    const double seconds = std::chrono::duration<double>(IdleSpan).count();
    state.SetIterationTime(seconds);
    state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
    state.counters["wakeups_per_s"] = double(after.voluntarySwitches - before.voluntarySwitches) / seconds;
}

void BM_StartUpToTitle(benchmark::State& state)
{
    for (auto _ : state) {
        GameOnTerminal game;
        if (!game.waitFor("Press any key to begin")) {
            state.SkipWithError("no title screen");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - game.started()).count());
    }
}
BENCHMARK(BM_StartUpToTitle)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

double medianOf(std::vector<double> values)
{
    auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Start-up to a complete title through the launcher, against the game started directly
// by turns, so both see the same machine: the iteration time is the launcher's, the
// counters the medians of both and what the launcher adds, in milliseconds.
void measureLauncher(benchmark::State& state, Start start)
{
    if (launcherPath().empty()) {
        state.SkipWithError("no launcher: set TOLVANE_LAUNCHER to an installed games/tolvane");
        return;
    }
    std::vector<double> direct;
    std::vector<double> launched;
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            GameOnTerminal game(which == 0, which == 0 ? Start::Direct : start);
            if (!game.waitFor("Press any key to begin")) {
                state.SkipWithError("no title screen");
                return;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - game.started()).count();
            (which == 0 ? direct : launched).push_back(seconds);
        }
        state.SetIterationTime(launched.back());
    }
    state.counters["direct_ms"] = 1000 * medianOf(direct);
    state.counters["launcher_ms"] = 1000 * medianOf(launched);
    state.counters["overhead_ms"] = 1000 * (medianOf(launched) - medianOf(direct));
}

void BM_StartUpToTitleThroughLauncher(benchmark::State& state) { measureLauncher(state, Start::Launcher); }
BENCHMARK(BM_StartUpToTitleThroughLauncher)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

// A start whose directory is the class of the user's group among 300 others.
void BM_StartUpThroughLauncherByClass(benchmark::State& state) { measureLauncher(state, Start::LauncherByClass); }
BENCHMARK(BM_StartUpThroughLauncherByClass)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first start in a class's new directory, which the launcher makes and readies.
void BM_FirstStartThroughLauncher(benchmark::State& state) { measureLauncher(state, Start::LauncherFirstTime); }
BENCHMARK(BM_FirstStartThroughLauncher)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleAtTitle(benchmark::State& state)
{
    for (auto _ : state) {
        GameOnTerminal game;
        if (!game.waitFor("Press any key to begin")) {
            state.SkipWithError("no title screen");
            break;
        }
        measureIdle(state, game);
    }
}
BENCHMARK(BM_IdleAtTitle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleAtNamePrompt(benchmark::State& state)
{
    for (auto _ : state) {
        GameOnTerminal game;
        game.waitFor("Press any key to begin");
        game.send(" ");
        if (!game.waitFor("Please enter your name:")) {
            state.SkipWithError("no name prompt");
            break;
        }
        measureIdle(state, game);
    }
}
BENCHMARK(BM_IdleAtNamePrompt)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The game at the answer prompt of a first problem, a new player's.
bool reachAnswerPrompt(GameOnTerminal& game)
{
    game.waitFor("Press any key to begin");
    game.send(" ");
    if (!game.waitFor("Please enter your name:")) return false;
    game.send("Bench\r");
    if (!game.waitFor("Please choose your level")) return false;
    game.send("1");
    return game.waitFor("Your answer:");
}

// Each iteration types one key: the time is until the first byte of the answer, the
// counters what was sent for it.
void measureTypedKeys(benchmark::State& state, GameOnTerminal& game, const std::string& keys)
{
    game.drain(100ms);
    std::size_t most = 0;
    std::size_t total = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        game.send(std::string(1, keys[next]));
        next = (next + 1) % keys.size();
        state.SetIterationTime(std::chrono::duration<double>(game.firstByte(1s)).count());
        const std::size_t bytes = game.drain(30ms);
        most = std::max(most, bytes);
        total += bytes;
    }
    state.counters["bytes_per_key"] = double(total) / double(state.iterations());
    state.counters["most_bytes_per_key"] = double(most);
}

void BM_TypedKeyInNameField(benchmark::State& state)
{
    GameOnTerminal game;
    game.waitFor("Press any key to begin");
    game.send(" ");
    if (!game.waitFor("Please enter your name:")) {
        state.SkipWithError("no name prompt");
        return;
    }
    measureTypedKeys(state, game, "abcdefghijklmnopqrstuvwxyz");
}
BENCHMARK(BM_TypedKeyInNameField)->Iterations(12)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Digits and Backspace by turns, as a child corrects an answer; each key wipes the
// message columns and draws the field again.
void BM_TypedKeyInAnswerField(benchmark::State& state)
{
    GameOnTerminal game(true);
    if (!reachAnswerPrompt(game)) {
        state.SkipWithError("no answer prompt");
        return;
    }
    measureTypedKeys(state, game, "12\x7f" "3\x7f\x7f" "45");
}
BENCHMARK(BM_TypedKeyInAnswerField)->Iterations(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_IdleAtAnswerPrompt(benchmark::State& state)
{
    for (auto _ : state) {
        GameOnTerminal game(true);
        if (!reachAnswerPrompt(game)) {
            state.SkipWithError("no answer prompt");
            break;
        }
        measureIdle(state, game);
    }
}
BENCHMARK(BM_IdleAtAnswerPrompt)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
