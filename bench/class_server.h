#pragma once

// What the class server's load benches share: setting the teacher's password, starting
// tolvane-web on a free port and reading where it listens and the class's code, and the
// percentiles they print.

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/class_code_client.h"

namespace tolvane::bench {

struct ServerProcess {
    pid_t pid = -1;
    testing::ServerAddress address;
    std::string code;
};

// Sets the teacher's password of the class as an administrator does, through a pipe and
// with no shell between; whether the program took it.
inline bool setPassword(const std::string& program, const std::string& classDir, const std::string& stateDir,
                        const std::string& password)
{
    int in[2];
    if (pipe(in) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
        execl(program.c_str(), program.c_str(), "password", "--dir", classDir.c_str(), "--state", stateDir.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    const std::string line = password + "\n";
    const bool sent = write(in[1], line.data(), line.size()) == ssize_t(line.size());
    close(in[1]);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the program with the arguments, its standard output to a pipe, and reads it
// until the class line; the code is empty where the program ended first. The pipe stays
// open, so that the server's later lines find a reader.
inline ServerProcess startServer(const std::string& program, const std::vector<std::string>& arguments)
{
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    ServerProcess server;
    server.pid = fork();
    if (server.pid < 0) throw std::runtime_error("no fork");
    if (server.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    while (lines != nullptr && fgets(line, sizeof line, lines) != nullptr) {
        const std::string text(line);
        if (text.starts_with("listening on http://")) {
            const std::string rest = text.substr(20);
            const auto colon = rest.find(':');
            server.address = {rest.substr(0, colon), rest.substr(colon + 1, rest.find('/') - colon - 1), {}};
        } else if (text.starts_with("class ") && text.find(": code ") != std::string::npos) {
            server.code = text.substr(text.find(": code ") + 7, 9);
            return server;
        }
    }
    return server;
}

// The value below which the part (0 to 1) of the values lies; 0 for none.
inline double percentile(std::vector<double> values, double part)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(part * double(values.size())))];
}

}  // namespace tolvane::bench
