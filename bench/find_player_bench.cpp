// The roster lookup on rosters of 1,000 and 100,000 records, the name sought last:
// findPlayer alone, and the whole sign-in as a player meets it (the game started with
// its keys redirected, the title passed, the name typed and found, up to the problem
// screen) timed in the same run as cat reading the same roster. The game is $TOLVANE,
// or the tolvane beside this program's directory, with the banks beside it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game_program.h"
#include "records/player_roster.h"

extern char** environ;

namespace {

using namespace tolvane;
using Clock = std::chrono::steady_clock;

// A roster of the given size in a temporary directory, which is the current one while it lives.
class ScratchRoster {
public:
    explicit ScratchRoster(int records)
    {
        home_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir_ = pattern;
        std::filesystem::current_path(dir_);

        std::ofstream out(PlayerRoster::FileName, std::ios::binary);
        for (int i = 1; i <= records; ++i) {
            std::string record = i == records ? "Sought Last" : "Player " + std::to_string(i);
            record.resize(30, ' ');
            record += std::string(ProgressLength, 'X') + encodeSingle(float(i)) + "  3";
            out.write(record.data(), std::streamsize(record.size()));
        }
    }

    ~ScratchRoster()
    {
        std::filesystem::current_path(home_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::filesystem::path home_;
    std::filesystem::path dir_;
};

void BM_FindPlayerSoughtLast(benchmark::State& state)
{
    const int records = int(state.range(0));
    ScratchRoster scratch(records);
    RecordFile slot;
    PlayerRoster roster(slot);
    roster.open();
    for (auto _ : state) {
        RosterMatch found = roster.findPlayer("sought last");
        if (found.last != records)
            state.SkipWithError("the sought name was not found last");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["records"] = records;
}

BENCHMARK(BM_FindPlayerSoughtLast)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Runs a program to its end, standard input and output
// from and to the files named; its wall time, or a negative one when it did not end with 0.
double secondsOfRun(const std::vector<std::string>& command, const char* input, const char* output)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    int status = -1;
    bool ran = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0 &&
               waitpid(pid, &status, 0) == pid;
    const std::chrono::duration<double> took = Clock::now() - start;
    posix_spawn_file_actions_destroy(&files);
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1.0;
}

std::string contentOf(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each iteration runs cat on the roster, then a whole sign-in; the time reported is the
// sign-in's, and the counters give both and their ratio.
void BM_SignInAgainstCat(benchmark::State& state)
{
    const int records = int(state.range(0));
    const std::string game = bench::gamePath();
    ScratchRoster scratch(records);
    for (const char* bank : {"bnlvl34.dat", "bnlvl56.dat"})
        std::filesystem::copy_file(std::filesystem::path(game).parent_path() / bank, bank);
    std::ofstream("keys") << " Sought Last\r";
    const std::vector<std::string> cat{"cat", PlayerRoster::FileName};
    secondsOfRun(cat, "/dev/null", "/dev/null");  // the roster in the page cache for both

    double catSeconds = 0;
    double signInSeconds = 0;
    for (auto _ : state) {
        double catRun = secondsOfRun(cat, "/dev/null", "/dev/null");
        double signIn = secondsOfRun({game}, "keys", "screen.txt");
        if (catRun < 0 || signIn < 0) {
            state.SkipWithError("cat or the game failed");
            break;
        }
        if (contentOf("screen.txt").find("Person currently playing is Sought Last") == std::string::npos) {
            state.SkipWithError("the game did not sign the sought player in");
            break;
        }
        catSeconds += catRun;
        signInSeconds += signIn;
        state.SetIterationTime(signIn);
    }
    const double runs = double(state.iterations());
    state.counters["records"] = records;
    state.counters["cat_ms"] = 1000 * catSeconds / runs;
    state.counters["sign_in_ms"] = 1000 * signInSeconds / runs;
    state.counters["times_cat"] = signInSeconds / catSeconds;
}

BENCHMARK(BM_SignInAgainstCat)->Arg(100000)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
