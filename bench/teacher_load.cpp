// A child's echo while teachers work: children at the answer prompt type and rub out a
// digit, timed key to echo, first with the teachers idle, then while teachers ask for the
// class's page and its roster is held locked by another program (each ask waits for the
// lock until its deadline), then while teachers post wrong passwords from many addresses
// (each a password hash: the addresses change before the limit of each stops them).
//
//   teacher_load <tolvane-web> <class-dir> [CHILDREN] [ECHOES]
//
// The class directory holds a bank whose every answer is 42 and a roster. The goal: the
// echo's p99 under either load stays within 5 ms of the idle one.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "class_server.h"
#include "support/class_code_client.h"
#include "support/shown_text.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using tolvane::bench::percentile;
using tolvane::testing::ServerAddress;
using tolvane::testing::ShownText;

namespace {

constexpr const char* Password = "owl and pussycat";
enum Phase { Idle, LockHeld, WrongPasswords, Phases };
constexpr const char* PhaseNames[Phases] = {"teachers idle", "a report waits on a held lock",
                                            "teachers post wrong passwords"};

// One HTTP request from a chosen local address; the response's status and cookie.
std::pair<unsigned, std::string> ask(const ServerAddress& server, const std::string& from, http::verb method,
                                     const std::string& target, const std::string& cookie, const std::string& body)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code error;
    stream.socket().open(tcp::v4());
    stream.socket().bind(tcp::endpoint(net::ip::make_address(from), 0));
    stream.connect(tcp::endpoint(net::ip::make_address(server.host), static_cast<unsigned short>(std::stoi(server.port))),
                   error);
    if (error) return {0, {}};
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, server.host + ":" + server.port);
    if (!cookie.empty()) request.set(http::field::cookie, cookie);
    if (!body.empty()) {
        request.set(http::field::content_type, "application/x-www-form-urlencoded");
        request.body() = body;
        request.prepare_payload();
    }
    http::write(stream, request, error);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response, error);
    if (error) return {0, {}};
    const std::string set(response[http::field::set_cookie]);
    return {response.result_int(), set.substr(0, set.find(';'))};
}

// A child's page at the answer prompt, typing as a child does, timed.
class Child {
public:
    Child(const ServerAddress& server, const std::string& cookie, std::string name) : ws_(io_), name_(std::move(name))
    {
        beast::get_lowest_layer(ws_).connect(
            tcp::endpoint(net::ip::make_address(server.host), static_cast<unsigned short>(std::stoi(server.port))));
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
        ws_.set_option(websocket::stream_base::decorator([cookie, server](websocket::request_type& request) {
            request.set(http::field::cookie, cookie);
            request.set(http::field::origin, "http://" + server.host + ":" + server.port);
        }));
        ws_.binary(true);
        ws_.handshake(server.host + ":" + server.port, "/ws");
    }

    void toAnswerPrompt()
    {
        waitFor("Press any key to begin");
        type(" ");
        waitFor("enter your name");
        type(name_ + "\r");
        waitFor("choose your level");
        type("1");
        waitFor("Your answer:");
    }

    // A digit typed and rubbed out; the time from the key to its echo, in ms.
    double echo()
    {
        const auto sent = Clock::now();
        type("4");
        waitFor("4");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        type("\x7f");
        readFrame();
        return ms;
    }

private:
    void type(const std::string& keys)
    {
        shown_.forget();
        ws_.write(net::buffer("\x01" + keys));
    }
    void readFrame()
    {
        beast::flat_buffer in;
        ws_.read(in);
        const std::string frame = beast::buffers_to_string(in.data());
        if (!frame.empty() && frame[0] == 0x02) shown_.add(std::string_view(frame).substr(1));
    }
    void waitFor(std::string_view text)
    {
        while (!shown_.shows(text)) readFrame();
    }

    net::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string name_;
    ShownText shown_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: teacher_load <tolvane-web> <class-dir> [CHILDREN] [ECHOES]\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::filesystem::path directory = std::filesystem::absolute(argv[2]);
    const int children = argc > 3 ? std::stoi(argv[3]) : 20;
    const int echoes = argc > 4 ? std::stoi(argv[4]) : 40;
    signal(SIGPIPE, SIG_IGN);
    const std::filesystem::path state = directory.parent_path() / "teacher-state";
    if (!tolvane::bench::setPassword(program, directory.string(), state.string(), Password)) {
        std::cerr << "teacher_load: the teacher's password could not be set\n";
        return 1;
    }
    // The whole class comes from one address, as behind a school's NAT.
    const std::string games = std::to_string(children + 10);
    const std::string connections = std::to_string(2 * children + 64);
    const auto server = tolvane::bench::startServer(
        program, {"--dir", directory.string(), "--listen", "127.0.0.1:0", "--state", state.string(), "--class-games",
                  games, "--max-games", games, "--address-games", games, "--address-connections", connections});
    if (server.code.empty()) {
        std::cerr << "teacher_load: the server did not start\n";
        return 1;
    }
    const std::string teacher =
        ask(server.address, "127.0.0.1", http::verb::post, "/teacher", "", "password=owl+and+pussycat").second;

    std::vector<std::unique_ptr<Child>> pages;
    for (int k = 0; k < children; ++k) {
        const std::string cookie = tolvane::testing::postClassCode(server.address, "/", server.code).cookie;
        char name[16];
        std::snprintf(name, sizeof name, "Kid%03d", k + 1);
        pages.push_back(std::make_unique<Child>(server.address, cookie, name));
    }
    for (auto& page : pages) page->toAnswerPrompt();

    std::vector<double> timed[Phases];
    std::mutex timedLock;
    long asked[Phases] = {};
    for (int phase = Idle; phase < Phases; ++phase) {
        std::atomic<bool> over{false};
        std::atomic<long> requests{0};
        std::vector<std::thread> load;
        int held = -1;
        if (phase == LockHeld) {
            // Another program's change of the roster, held for the whole phase.
            held = ::open((directory / "brennox.ssi").c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (held < 0 || ::fcntl(held, F_OFD_SETLK, &lock) != 0) {
                std::cerr << "teacher_load: the roster cannot be locked\n";
                return 1;
            }
            for (int t = 0; t < 4; ++t)
                load.emplace_back([&] {
                    while (!over) {
                        ask(server.address, "127.0.0.1", http::verb::get, "/teacher/report", teacher, "");
                        ++requests;
                    }
                });
        }
        if (phase == WrongPasswords) {
            // Four teachers' browsers each post a wrong password 20 times a second, from
            // ever new addresses, so that each is hashed rather than stopped by the limit.
            for (int t = 0; t < 4; ++t)
                load.emplace_back([&, t] {
                    for (int k = 0; !over; ++k) {
                        const int host = 2 + (t * 60 + k / 10) % 240;
                        ask(server.address, "127.0.0." + std::to_string(host), http::verb::post, "/teacher", "",
                            "password=not+it");
                        ++requests;
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::thread> typing;
        for (int k = 0; k < children; ++k)
            typing.emplace_back([&, k] {
                std::minstd_rand pace(unsigned(k + 1));
                std::vector<double> mine;
                for (int e = 0; e < echoes; ++e) {
                    mine.push_back(pages[std::size_t(k)]->echo());
                    std::this_thread::sleep_for(std::chrono::milliseconds(50 + pace() % 200));
                }
                const std::lock_guard<std::mutex> guard(timedLock);
                timed[phase].insert(timed[phase].end(), mine.begin(), mine.end());
            });
        for (auto& thread : typing) thread.join();
        over = true;
        for (auto& thread : load) thread.join();
        asked[phase] = requests;
        if (held >= 0) ::close(held);
    }

    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);

    std::printf("%d children at the answer prompt, %d echoes each a phase\n", children, echoes);
    bool within = true;
    for (int phase = Idle; phase < Phases; ++phase) {
        const std::vector<double>& ms = timed[phase];
        const double extra = percentile(ms, 0.99) - percentile(timed[Idle], 0.99);
        if (phase != Idle && extra > 5.0) within = false;
        std::printf("%-32s %5zu echoes  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms", PhaseNames[phase], ms.size(),
                    percentile(ms, 0.50), percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
        if (phase != Idle) std::printf("  p99 %+.3f ms over idle (goal: at most 5 ms), %ld teacher requests", extra, asked[phase]);
        std::printf("\n");
    }
    return within && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
