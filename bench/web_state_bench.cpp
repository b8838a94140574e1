// What the class server does for each sign-in, on its one event loop: a teacher's
// password checked against its argon2id hash (the target: well under a second on a
// school's server, so a few milliseconds here), a class code checked against the state
// read afresh, and a wrong try counted among many addresses. The password check also
// reports the memory the hash asks for, which the server holds only during the check.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "web/state/password_hash.h"
#include "web/state/rate_limit.h"
#include "web/state/server_state.h"

namespace {

using namespace tolvane;

class ScratchState {
public:
    ScratchState()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir_ = pattern;
    }
    ~ScratchState() { std::filesystem::remove_all(dir_); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

void BM_PasswordCheck(benchmark::State& state)
{
    const std::string hashed = hashPassword("the teacher's password");
    for (auto _ : state)
        benchmark::DoNotOptimize(passwordMatches(hashed, "the teacher's password"));
    state.counters["hash_MiB"] = double(PasswordHashing::MemLimit) / double(1 << 20);
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);

// A server of 40 classes: each code typed is checked against the state read from its file.
void BM_CodeCheck(benchmark::State& state)
{
    ScratchState scratch;
    ServerState server(scratch.dir());
    for (int k = 0; k < 40; ++k)
        server.codeOf("class" + std::to_string(k));
    const std::string typed = server.codeOf("class20").shown();
    for (auto _ : state)
        benchmark::DoNotOptimize(server.codeOf("class20").matches(typed));
}
BENCHMARK(BM_CodeCheck)->Unit(benchmark::kMicrosecond);

// Wrong tries from as many addresses as the limit keeps, which is when it works hardest.
void BM_RateLimitFull(benchmark::State& state)
{
    RateLimit limit(RateRule{});
    RateLimit::Clock::time_point now{};
    std::size_t k = 0;
    for (auto _ : state) {
        limit.count("10.0." + std::to_string(k % 5000), now);
        benchmark::DoNotOptimize(limit.waitFor("10.0.0.1", now));
        ++k;
    }
    state.counters["addresses"] = double(limit.keys());
}
BENCHMARK(BM_RateLimitFull)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
