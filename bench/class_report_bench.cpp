// tolvane-class report --format csv on a large roster: every record read, one row each.
// The target is 100,000 records in under 0.5 s.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "class/class_tool.h"
#include "records/level.h"
#include "records/player_roster.h"
#include "records/problem_bank.h"

namespace {

using namespace tolvane;

// A play directory with a roster of the given size and a full bank for each level.
class ScratchClass {
public:
    explicit ScratchClass(int records)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir_ = pattern;
        std::ofstream roster(dir_ / PlayerRoster::FileName, std::ios::binary);
        for (int i = 1; i <= records; ++i) {
            std::string record = "Player " + std::to_string(i);
            record.resize(30, ' ');
            std::string map(ProgressLength, 'X');
            for (int k = 0; k < i % ProgressLength; k += 3)
                map[std::size_t(k)] = 'D';
            record += map + encodeSingle(float(i) * 450) + "  " + (i % 2 ? "3" : "5");
            roster.write(record.data(), std::streamsize(record.size()));
        }
        for (Level level : Level::all()) {
            std::ofstream bank(dir_ / level.bankFile(), std::ios::binary);
            std::string problems(std::size_t(ProblemBank::RecordLength) * ProblemBank::MaxProblems, ' ');
            bank.write(problems.data(), std::streamsize(problems.size()));
        }
    }

    ~ScratchClass()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

void BM_ClassReportCsv(benchmark::State& state)
{
    const int records = int(state.range(0));
    ScratchClass scratch(records);
    ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
    for (auto _ : state) {
        std::ostringstream out, err;
        ClassToolStatus status =
            runClassTool({"report", "--dir", scratch.dir().string(), "--format", "csv"}, out, err, setting);
        if (status != ClassToolStatus::Done)
            state.SkipWithError("the report failed");
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["records"] = records;
}

BENCHMARK(BM_ClassReportCsv)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
