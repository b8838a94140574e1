// tolvane-class report --format csv on a large roster: every record read, one row each.
// The target is 100,000 records in under 0.5 s. And the report's memory whatever the
// roster's size: on a 2 GB roster (sparse, so it takes no disk) under 64 MB at its peak.
// So too for what lists every child of a level, a row or more each: tolvane-class reset
// --level 3-4 --all, and tolvane-bank's notice after a --renumber build, each on a
// roster of a million records of that level with done marks.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bank/bank_tool.h"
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

// Runs `command` in a child process of its own, so that its peak is its own alone, with
// its output counted and dropped; the child's peak in kB, or -1 when it failed.
long peakKbOf(const std::function<bool(std::ostream& out, std::ostream& err)>& command)
{
    const pid_t child = ::fork();
    if (child == 0) {
        CountingBuffer dropped;
        std::ostream out(&dropped), err(&dropped);
        std::_Exit(command(out, err) ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void measurePeak(benchmark::State& state, const std::function<bool(std::ostream&, std::ostream&)>& command)
{
    long peakKb = 0;
    for (auto _ : state) {
        const long kb = peakKbOf(command);
        if (kb < 0)
            state.SkipWithError("the command failed");
        peakKb = std::max(peakKb, kb);
    }
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    if (peakKb >= 64 * 1024)
        state.SkipWithError("the peak memory is 64 MB or more");
}

bool classTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ClassToolSetting setting{[](const char*) -> const char* { return nullptr; }, {}};
    return runClassTool(args, out, err, setting) == ClassToolStatus::Done;
}

void BM_ClassReportPeakMemory(benchmark::State& state)
{
    ScratchClass scratch(0);
    std::filesystem::resize_file(scratch.dir() / PlayerRoster::FileName, std::uintmax_t(state.range(0) << 20));
    state.counters["roster_MB"] = double(state.range(0));
    measurePeak(state, [&](std::ostream& out, std::ostream& err) {
        return classTool({"report", "--dir", scratch.dir().string(), "--format", "csv"}, out, err);
    });
}

BENCHMARK(BM_ClassReportPeakMemory)->Arg(2048)->Iterations(1)->Unit(benchmark::kSecond);

// A roster of `records` playing records of level 3-4, each with done marks.
void writeMarkedRoster(const std::filesystem::path& dir, long long records)
{
    std::string record = "Player of a long name, 30 ch.";
    record.resize(30, ' ');
    record += std::string(3, 'D') + std::string(ProgressLength - 3, 'X') + encodeSingle(1350) + "  3";
    std::string block;
    for (int k = 0; k < 4096; ++k)
        block += record;
    std::ofstream roster(dir / PlayerRoster::FileName, std::ios::binary | std::ios::trunc);
    for (long long written = 0; written < records; written += 4096)
        roster.write(block.data(), std::streamsize(record.size() * std::size_t(std::min<long long>(4096, records - written))));
}

void BM_ClassResetLevelPeakMemory(benchmark::State& state)
{
    ScratchClass scratch(0);
    writeMarkedRoster(scratch.dir(), state.range(0));
    state.counters["records"] = double(state.range(0));
    measurePeak(state, [&](std::ostream& out, std::ostream& err) {
        return classTool({"reset", "--dir", scratch.dir().string(), "--level", "3-4", "--all"}, out, err);
    });
}

BENCHMARK(BM_ClassResetLevelPeakMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

// A source of three problems, in the order given.
std::string threeProblems(const std::vector<int>& order)
{
    std::string source;
    for (int n : order)
        source += "problem\ntopic: addition\n|\n|   Tom has " + std::to_string(n) +
                  " apples and gets 4 more. How many apples now?\nanswer: " + std::to_string(n + 4) +
                  "\ncheck: " + std::to_string(n) + " + 4\n";
    return source;
}

void BM_BankRenumberNoticePeakMemory(benchmark::State& state)
{
    ScratchClass scratch(0);
    writeMarkedRoster(scratch.dir(), state.range(0));
    state.counters["records"] = double(state.range(0));
    const std::string source = (scratch.dir() / "level34.txt").string();
    const std::string bank = (scratch.dir() / Level::all()[0].bankFile()).string();
    measurePeak(state, [&](std::ostream& out, std::ostream& err) {
        std::ofstream(source, std::ios::trunc) << threeProblems({1, 2, 3});
        std::filesystem::remove(bank);
        if (runBankTool({"build", source, bank}, out, err) != BankToolStatus::Ok)
            return false;
        std::ofstream(source, std::ios::trunc) << threeProblems({2, 1, 3});
        return runBankTool({"build", "--renumber", source, bank}, out, err) == BankToolStatus::Ok;
    });
}

BENCHMARK(BM_BankRenumberNoticePeakMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
