// What a save costs now that each goes to its file whole: a problem's save into a
// roster record (its lock, the record read again, the map and score written back) on a
// roster of 1,000 records, and a Hall of Fame visit that ranks (load, insert, save,
// close) on a full table, each in a temporary directory on the default file system.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "records/hall_of_fame.h"
#include "records/player_roster.h"
#include "records/record_lock.h"

namespace {

using namespace tolvane;

// A temporary directory that is the current one while it lives.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        home_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    ~ScratchDirectory()
    {
        std::filesystem::current_path(home_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    std::filesystem::path home_, dir_;
};

void BM_ProblemSave(benchmark::State& state)
{
    ScratchDirectory scratch;
    {
        std::ofstream out(PlayerRoster::FileName, std::ios::binary);
        for (int i = 1; i <= 1000; ++i) {
            std::string record = "Player " + std::to_string(i);
            record.resize(30, ' ');
            record += std::string(ProgressLength, 'X') + encodeSingle(0) + "  3";
            out.write(record.data(), std::streamsize(record.size()));
        }
    }
    RecordFile file;
    file.open(PlayerRoster::FileName, PlayerRoster::RecordLength, PlayerRoster::layout());
    std::string map(ProgressLength, 'X');
    float score = 0;
    int problem = 0;
    for (auto _ : state) {
        // As saveProgress changes a record: one problem more, 500 points more.
        map[std::size_t(problem)] = map[std::size_t(problem)] == 'X' ? 'D' : 'X';
        problem = (problem + 1) % ProgressLength;
        score += 500;
        RecordLock lock(file);
        file.readRecord(500);
        const std::string before = file.buffer();
        file.setField(2, map);
        file.setField(3, encodeSingle(score));
        benchmark::DoNotOptimize(file.writeChanges(500, before));
    }
}
BENCHMARK(BM_ProblemSave);

void BM_HallOfFameVisitThatRanks(benchmark::State& state)
{
    ScratchDirectory scratch;
    RecordFile slot;
    HallOfFame table(slot);
    float total = 1000;
    for (auto _ : state) {
        table.load('3');
        table.insertAt(table.rankOf(total), "Player", total, "01-02-2027");
        table.save();
        table.close();
        total += 1;
    }
}
BENCHMARK(BM_HallOfFameVisitThatRanks);

}  // namespace

BENCHMARK_MAIN();
