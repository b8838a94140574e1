// findPlayer reads every record of the roster once; the name sought is the last one.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "records/player_roster.h"

namespace {

using namespace tolvane;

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

void findPlayerSoughtLast(benchmark::State& state)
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

BENCHMARK(findPlayerSoughtLast)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
