// The class server's memory under a flood of TLS handshakes that never finish: 2000
// connections from two networks of loopback addresses, each sending a TLS hello and
// nothing more. It prints the server's memory before, at the flood's height, once the
// flood's clients have gone, and once a second flood has been let go by the server's own
// request deadline, with how many connections the server kept at each point.
//
//   web_siege <tolvane-web> <class-dir> <cert.pem> <key.pem>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "siege.h"

namespace {

using Clock = std::chrono::steady_clock;

long rssKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Starts the server and reads where it listens from its first line.
pid_t startServer(char** argv, const std::filesystem::path& state, std::string& port)
{
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(argv[1], argv[1], "--dir", argv[2], "--listen", "127.0.0.1:0", "--state", state.c_str(), "--tls-cert",
              argv[3], "--tls-key", argv[4], static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, lines) != nullptr) {
        const std::string text = buffer;
        if (text.rfind("listening on ", 0) == 0) {
            port = text.substr(text.rfind(':') + 1);
            port = port.substr(0, port.find('/'));
            break;
        }
    }
    return pid;
}

// The highest memory over `seconds`, looked at every 100 ms.
long peakOver(pid_t pid, int seconds)
{
    long peak = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        peak = std::max(peak, rssKilobytes(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: web_siege <tolvane-web> <class-dir> <cert.pem> <key.pem>\n";
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::filesystem::path state = std::filesystem::absolute(argv[2]).parent_path() / "siege-state";
    std::string port;
    const pid_t server = startServer(argv, state, port);
    if (server < 0 || port.empty()) {
        std::cerr << "web_siege: the server did not start\n";
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = rssKilobytes(server);

    using tolvane::bench::Siege;
    using tolvane::bench::SiegeSettings;
    long height = 0;
    int heldAtHeight = 0;
    {
        Siege flood(SiegeSettings{"127.0.0.1", port, 2000, true, false, false});
        height = peakOver(server, 4);
        heldAtHeight = flood.held();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long afterClients = rssKilobytes(server);

    // The second flood's clients stay; the server's 15 s deadline ends their handshakes.
    long afterDeadline = 0;
    int heldAfterDeadline = 0;
    {
        Siege flood(SiegeSettings{"127.0.0.1", port, 2000, true, false, false});
        std::this_thread::sleep_for(std::chrono::seconds(18));
        afterDeadline = rssKilobytes(server);
        heldAfterDeadline = flood.held();
    }

    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    std::printf("server memory: %ld KiB before the flood\n", before);
    std::printf("2000 TLS hellos never finished: %ld KiB at most, %d connections kept\n", height, heldAtHeight);
    std::printf("their clients gone 2 s: %ld KiB\n", afterClients);
    std::printf("a second flood let go by the server's deadline: %ld KiB, %d connections kept\n", afterDeadline,
                heldAfterDeadline);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
