#pragma once

// Hostile traffic for the class server's benches, on threads of its own until it goes:
// connections that send nothing (or a TLS hello, never finished) from many loopback
// addresses of networks other than the class's, each opened again once the server lets
// it go, and a guesser of class codes that changes address at every try and keeps no
// cookie.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/class_code_client.h"
#include "support/tls_hello.h"

namespace tolvane::bench {

struct SiegeSettings {
    std::string host;
    std::string port;
    int connections = 2000;  // 50 an address, from 127.0.1.2 and 127.0.2.2 on
    bool tls = false;        // each sends a TLS hello
    bool reopen = true;      // one the server closes is opened again
    bool guess = true;       // a guesser from 127.0.3.2 to 127.0.3.250
};

class Siege {
public:
    explicit Siege(SiegeSettings settings) : settings_(std::move(settings))
    {
        if (settings_.tls) hello_ = testing::tlsHello();
        holder_ = std::thread([this] { hold(); });
        if (settings_.guess) guesser_ = std::thread([this] { guessAway(); });
    }
    ~Siege() { stop(); }
    Siege(const Siege&) = delete;
    Siege& operator=(const Siege&) = delete;

    void stop()
    {
        stopping_ = true;
        if (holder_.joinable()) holder_.join();
        if (guesser_.joinable()) guesser_.join();
    }

    int held() const { return held_; }        // open at the last look
    long opened() const { return opened_; }    // connections made in all
    long looked() const { return looked_; }    // wrong codes the server looked at
    long refused() const { return refused_; }  // 429s
    long turnedAway() const { return away_; }  // guesses whose connection the server closed

private:
    int connectFrom(int k)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        // Two networks, so that the whole server's cap and not one network's is what holds.
        const int machine = k / 50;
        const std::string address = "127.0." + std::to_string(1 + machine % 2) + "." + std::to_string(2 + machine / 2 % 240);
        ::inet_pton(AF_INET, address.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<unsigned short>(std::stoi(settings_.port)));
        ::inet_pton(AF_INET, settings_.host.c_str(), &to.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        if (!hello_.empty() && ::send(fd, hello_.data(), hello_.size(), MSG_NOSIGNAL) < 0) {
            ::close(fd);
            return -1;
        }
        ++opened_;
        return fd;
    }

    void hold()
    {
        std::vector<int> fds(std::size_t(settings_.connections), -1);
        while (!stopping_) {
            int open = 0;
            for (std::size_t k = 0; k < fds.size() && !stopping_; ++k) {
                if (fds[k] >= 0) {
                    // Gone when the server closed it: a read gives the end or an error.
                    pollfd probe{fds[k], POLLIN, 0};
                    char drain[4096];
                    if (::poll(&probe, 1, 0) > 0 && ::recv(fds[k], drain, sizeof drain, MSG_DONTWAIT) <= 0) {
                        ::close(fds[k]);
                        fds[k] = -1;
                        if (!settings_.reopen) continue;
                    }
                }
                if (fds[k] < 0 && (settings_.reopen || opened_ < settings_.connections)) fds[k] = connectFrom(int(k));
                if (fds[k] >= 0) ++open;
            }
            held_ = open;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }

    void guessAway()
    {
        for (long k = 0; !stopping_; ++k) {
            const std::string from = "127.0.3." + std::to_string(2 + k % 249);
            try {
                const auto answer =
                    tolvane::testing::postClassCode({settings_.host, settings_.port, from}, "/", "ZZZZ-ZZZZ");
                if (answer.status == 200) ++looked_;
                if (answer.status == 429) ++refused_;
            } catch (const std::exception&) {
                ++away_;
            }
        }
    }

    SiegeSettings settings_;
    std::string hello_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> held_{0};
    std::atomic<long> opened_{0};
    std::atomic<long> looked_{0};
    std::atomic<long> refused_{0};
    std::atomic<long> away_{0};
    std::thread holder_;
    std::thread guesser_;
};

}  // namespace tolvane::bench
