// A child's key-to-echo through the class server while teachers watch the game: with no
// watcher, with several that read, and with one more whose socket never reads while the
// game draws its whole screen again whenever the page may ask (a few times a second).
// It prints each case's median and 99th percentile, what the redraws came to, and the
// server's memory before and after them. (A flood of megabytes past a watcher that never
// reads is the watch socket's unit test: the server's redraw limit keeps a page from
// making one here.)
//
//   watch_load <tolvane-web> <class-dir> [ECHOES]
//
// The class directory is readied by the server; its banks' answers are any.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "class_server.h"
#include "support/class_code_client.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

using Address = tolvane::testing::ServerAddress;
using tolvane::bench::percentile;
constexpr const char* Password = "watching the class";
constexpr int Watchers = 5;
// Ten seconds of asking for the whole screen, faster than the server draws it.
constexpr int Redraws = 500;

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

std::string teacherCookie(const Address& address)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::resolver(io).resolve(address.host, address.port));
    http::request<http::string_body> request{http::verb::post, "/teacher", 11};
    request.set(http::field::host, address.host + ":" + address.port);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    request.body() = "password=watching+the+class";
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    const std::string cookie(response[http::field::set_cookie]);
    return cookie.substr(0, cookie.find(';'));
}

// The number of the class's one running game, from Now playing's JSON.
unsigned runningGame(const Address& address, const std::string& cookie)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::resolver(io).resolve(address.host, address.port));
    http::request<http::string_body> request{http::verb::get, "/teacher/now.json", 11};
    request.set(http::field::host, address.host + ":" + address.port);
    request.set(http::field::cookie, cookie);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    const std::string& body = response.body();
    const std::size_t at = body.find("\"game\":");
    if (at == std::string::npos) throw std::runtime_error("no game on Now playing: " + body);
    return unsigned(std::stoul(body.substr(at + 7)));
}

using Socket = websocket::stream<beast::tcp_stream>;

std::unique_ptr<Socket> openSocket(net::io_context& io, const Address& address, const std::string& cookie,
                                   const std::string& target, int receiveBuffer = 0)
{
    auto ws = std::make_unique<Socket>(io);
    auto& socket = beast::get_lowest_layer(*ws).socket();
    socket.open(tcp::v4());
    if (receiveBuffer > 0) socket.set_option(net::socket_base::receive_buffer_size(receiveBuffer));
    socket.connect({net::ip::make_address(address.host), static_cast<unsigned short>(std::stoi(address.port))});
    socket.set_option(tcp::no_delay(true));
    ws->set_option(websocket::stream_base::decorator([cookie, address](websocket::request_type& request) {
        request.set(http::field::cookie, cookie);
        request.set(http::field::origin, "http://" + address.host + ":" + address.port);
    }));
    ws->binary(true);
    ws->handshake(address.host + ":" + address.port, target);
    return ws;
}

// The child's page, read and written on the loop the bench runs step by step: what came
// since it last looked, how many OUTPUT frames and when the last one came.
class Child {
public:
    Child(net::io_context& io, std::unique_ptr<Socket> ws) : io_(io), ws_(std::move(ws)) { read(); }

    void send(std::string_view keys, char type = 0x01)
    {
        std::string frame(1, type);
        frame.append(keys);
        out_.push_back(std::move(frame));
        if (out_.size() == 1) write();
    }
    void readUntil(std::string_view text)
    {
        runUntil([&] { return seen_.find(text) != std::string::npos; }, std::chrono::seconds(10));
        seen_.clear();
    }
    // Until no output has come for a while: the redraws asked for are all in.
    void quiet()
    {
        runUntil([&] { return Clock::now() - lastOutput_ > std::chrono::milliseconds(300); }, std::chrono::seconds(60));
        seen_.clear();
    }
    void runFor(Clock::duration time)
    {
        const auto until = Clock::now() + time;
        runUntil([&] { return Clock::now() >= until; }, time + std::chrono::seconds(1));
    }
    long bytes() const { return bytes_; }
    // The time from a key to its first output.
    double echoMs(std::string_view key)
    {
        const auto sent = Clock::now();
        const std::size_t before = outputs_;
        send(key);
        runUntil([&] { return outputs_ > before; }, std::chrono::seconds(10));
        return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }

private:
    template <class Done>
    void runUntil(Done done, Clock::duration within)
    {
        const auto deadline = Clock::now() + within;
        while (!done()) {
            if (!failure_.empty()) throw std::runtime_error("the game's socket: " + failure_);
            if (Clock::now() > deadline) throw std::runtime_error("the game's socket: nothing came in time");
            io_.run_one_for(std::chrono::milliseconds(5));
        }
    }
    void read()
    {
        ws_->async_read(in_, [this](const beast::error_code& error, std::size_t) {
            if (error) {
                failure_ = error.message();
                return;
            }
            const std::string frame = beast::buffers_to_string(in_.data());
            in_.consume(in_.size());
            if (!frame.empty() && frame[0] == 0x02) {
                ++outputs_;
                bytes_ += long(frame.size() - 1);
                lastOutput_ = Clock::now();
                seen_.append(frame, 1);
            }
            read();
        });
    }
    void write()
    {
        ws_->async_write(net::buffer(out_.front()), [this](const beast::error_code& error, std::size_t) {
            if (error) {
                failure_ = error.message();
                return;
            }
            out_.erase(out_.begin());
            if (!out_.empty()) write();
        });
    }

    net::io_context& io_;
    std::unique_ptr<Socket> ws_;
    beast::flat_buffer in_;
    std::vector<std::string> out_;
    std::string seen_;
    std::size_t outputs_ = 0;
    long bytes_ = 0;
    Clock::time_point lastOutput_ = Clock::now();
    std::string failure_;
};

std::vector<double> echoes(Child& child, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(child.echoMs("4"));
        child.echoMs("\x7f");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return times;
}

void print(const char* what, const std::vector<double>& times)
{
    std::printf("%-52s p50 %6.2f ms   p99 %6.2f ms   (%zu keys)\n", what, percentile(times, 0.5), percentile(times, 0.99),
                times.size());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: watch_load <tolvane-web> <class-dir> [ECHOES]\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string classDir = argv[2];
    const int count = argc > 3 ? std::stoi(argv[3]) : 100;
    signal(SIGPIPE, SIG_IGN);
    const std::filesystem::path stateDir = std::filesystem::path(classDir) / ".." / "watch-state";
    std::filesystem::create_directories(stateDir);
    std::filesystem::permissions(stateDir, std::filesystem::perms::owner_all);
    if (!tolvane::bench::setPassword(program, classDir, stateDir.string(), Password)) {
        std::cerr << "watch_load: the teacher's password was not set\n";
        return 1;
    }
    const auto server =
        tolvane::bench::startServer(program, {"--dir", classDir, "--state", stateDir.string(), "--listen", "127.0.0.1:0"});
    if (server.code.empty()) {
        std::cerr << "watch_load: tolvane-web did not start\n";
        return 1;
    }
    int status = 0;
    try {
        net::io_context io;
        const std::string childCookie = tolvane::testing::postClassCode(server.address, "/", server.code).cookie;
        Child child(io, openSocket(io, server.address, childCookie, "/ws"));
        child.readUntil("Press any key to begin");
        child.send(" ");
        child.readUntil("enter your name");
        child.send("Watched\r");
        child.readUntil("choose your level");
        child.send("1");
        child.readUntil("Your answer:");

        const std::string teacher = teacherCookie(server.address);
        const unsigned game = runningGame(server.address, teacher);
        const std::string watch = "/teacher/watch/ws?game=" + std::to_string(game);

        print("no watcher", echoes(child, count));

        // The loops first: each socket goes before the loop it was made on.
        std::vector<std::unique_ptr<net::io_context>> contexts;
        std::vector<std::unique_ptr<Socket>> readers;
        std::vector<std::thread> threads;
        for (int i = 0; i < Watchers; ++i) {
            contexts.push_back(std::make_unique<net::io_context>());
            readers.push_back(openSocket(*contexts.back(), server.address, teacher, watch));
            threads.emplace_back([socket = readers.back().get()] {
                beast::flat_buffer in;
                beast::error_code error;
                while (!error) {
                    socket->read(in, error);
                    in.consume(in.size());
                }
            });
        }
        // Each watcher's opening redraw reaches the child too.
        child.quiet();
        print("5 watchers reading", echoes(child, count));

        // One more that never reads, through a small buffer, while the screen is drawn
        // again and again.
        auto stalledIo = std::make_unique<net::io_context>();
        auto stalled = openSocket(*stalledIo, server.address, teacher, watch, 4096);
        const long before = residentKiB(server.pid);
        const long drawnBefore = child.bytes();
        for (int i = 0; i < Redraws; ++i) {
            child.send("", 0x06);
            child.runFor(std::chrono::milliseconds(20));
        }
        child.quiet();
        const long behind = child.bytes();
        print("5 reading and 1 that never reads, after the redraws", echoes(child, count));
        const long after = residentKiB(server.pid);
        std::printf("the redraws: %ld KiB to the child and to each watcher; the server's memory %ld KiB before, "
                    "%ld KiB after\n",
                    (behind - drawnBefore) / 1024, before, after);
        for (auto& socket : readers) beast::get_lowest_layer(*socket).socket().shutdown(tcp::socket::shutdown_both);
        for (auto& thread : threads) thread.join();
    } catch (const std::exception& error) {
        std::cerr << "watch_load: " << error.what() << '\n';
        status = 1;
    }
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(stateDir);
    return status;
}
