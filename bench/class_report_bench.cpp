// tolvane-class report --format csv on a large roster: every record read, one row each.
// The target is 100,000 records in under 0.5 s. And the report's memory whatever the
// roster's size: on a 2 GB roster (sparse, so it takes no disk) under 64 MB at its peak.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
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

// Output that is counted and dropped.
class CountingBuffer : public std::streambuf {
public:
    long long bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        bytes += count;
        return count;
    }
    int_type overflow(int_type c) override
    {
        ++bytes;
        return traits_type::not_eof(c);
    }
};

// Each report runs in a child process of its own, so its peak is its own alone.
void BM_ClassReportPeakMemory(benchmark::State& state)
{
    const long long bytes = state.range(0) << 20;
    ScratchClass scratch(0);
    std::filesystem::resize_file(scratch.dir() / PlayerRoster::FileName, std::uintmax_t(bytes));
    long peakKb = 0;
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            CountingBuffer dropped;
            std::ostream out(&dropped), err(&dropped);
            ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
            ClassToolStatus status =
                runClassTool({"report", "--dir", scratch.dir().string(), "--format", "csv"}, out, err, setting);
            std::_Exit(status == ClassToolStatus::Done ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the report failed");
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["roster_MB"] = double(state.range(0));
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    if (peakKb >= 64 * 1024)
        state.SkipWithError("the report's peak memory is 64 MB or more");
}

BENCHMARK(BM_ClassReportPeakMemory)->Arg(2048)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
