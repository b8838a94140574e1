// A small client of tolvane-web for the end-to-end tests, speaking to it as the page does,
// and as those who would take the server from a class do.
//
//   web_client [--from ADDR] [--cookie COOKIE] [--forwarded-for ADDR] COMMAND ...
//                                       connects from ADDR (a loopback address), sends
//                                       COOKIE and an X-Forwarded-For as a proxy would
//   web_client code URL CODE            POSTs the class code; prints the session's token,
//                                       or "status N" when no cookie came
//   web_client teacher URL PASSWORD     POSTs the teacher's password to URL (the
//                                       teacher's page); prints the cookie, name=token,
//                                       or "status N" when no cookie came
//   web_client visit URL                GETs the code page; prints the browser's cookie
//   web_client get URL [TOKEN]          GETs URL; prints the status and the Location.
//                                       TOKEN is a child's, or name=token for another cookie
//   web_client slow-get URL BYTES-A-SECOND
//                                       GETs URL through a small window, reading at that
//                                       rate; prints "got N of M"
//   web_client hold URL N SECONDS [tls] opens N connections that send nothing (with tls:
//                                       a TLS hello, never finished) and holds them;
//                                       prints "held K" of those the server still had at the end
//   web_client guess URL FIRST LAST N   N wrong codes, each from the next address of
//                                       127.0.0.FIRST-LAST without a cookie; prints
//                                       "looked K refused R"
//   web_client redraws URL TOKEN ORIGIN SECONDS
//                                       sends REDRAW as fast as the socket takes it; prints
//                                       "sent N redraws, got B bytes"
//   web_client play URL TOKEN ORIGIN [EVENTS]
//                                       opens the game's WebSocket and joins it to this
//                                       terminal: keys typed go in, the game's output
//                                       comes out. What else comes (ENDED, TAKEN,
//                                       REFUSED, STATE with its lines joined by '|',
//                                       WATCHED) is appended to EVENTS, a line each. A
//                                       refused upgrade prints "status N" and exits 3.

#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/class_code_client.h"
#include "support/tls_hello.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

using Clock = std::chrono::steady_clock;
using tolvane::testing::tlsHello;

// What the global options ask.
struct Sending {
    std::string from;
    std::string cookie;
    std::string forwardedFor;
};
Sending sending;

struct Url {
    std::string host;
    std::string port;
    std::string target;
};

Url parseUrl(const std::string& url)
{
    const std::string rest = url.substr(url.find("://") + 3);
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const auto colon = authority.rfind(':');
    return {authority.substr(0, colon), authority.substr(colon + 1),
            slash == std::string::npos ? "/" : rest.substr(slash)};
}

void connect(net::io_context&, beast::tcp_stream& stream, const Url& url)
{
    tolvane::testing::connectTo(stream, {url.host, url.port, sending.from});
}

int postCode(const std::string& url, const std::string& code)
{
    const Url where = parseUrl(url);
    const auto answer = tolvane::testing::postClassCode({where.host, where.port, sending.from}, where.target, code,
                                                        {sending.cookie, sending.forwardedFor});
    if (answer.cookie.empty()) {
        std::cout << "status " << answer.status << '\n';
        return 1;
    }
    std::cout << answer.cookie.substr(answer.cookie.find('=') + 1) << '\n';
    return 0;
}

int postPassword(const std::string& url, const std::string& password)
{
    const Url where = parseUrl(url);
    std::string fields = "password=";
    for (char c : password) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            fields.push_back(c);
        } else {
            const char hex[] = "0123456789ABCDEF";
            fields += {'%', hex[static_cast<unsigned char>(c) >> 4], hex[c & 15]};
        }
    }
    const auto answer = tolvane::testing::postForm({where.host, where.port, sending.from}, where.target, fields, {sending.cookie, sending.forwardedFor});
    if (answer.cookie.empty()) {
        std::cout << "status " << answer.status << '\n';
        return 1;
    }
    std::cout << answer.cookie << '\n';
    return 0;
}

int get(const std::string& url, const std::string& token)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    const Url where = parseUrl(url);
    connect(io, stream, where);
    http::request<http::string_body> request{http::verb::get, where.target, 11};
    request.set(http::field::host, where.host + ":" + where.port);
    if (!token.empty())
        request.set(http::field::cookie, token.find('=') == std::string::npos ? "tolvane=" + token : token);
    if (!sending.forwardedFor.empty()) request.set("X-Forwarded-For", sending.forwardedFor);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    std::cout << response.result_int();
    if (auto location = response.find(http::field::location); location != response.end())
        std::cout << ' ' << location->value();
    std::cout << '\n';
    return 0;
}

int visit(const std::string& url)
{
    net::io_context io;
    beast::tcp_stream stream(io);
    const Url where = parseUrl(url);
    connect(io, stream, where);
    http::request<http::string_body> request{http::verb::get, where.target, 11};
    request.set(http::field::host, where.host + ":" + where.port);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    const std::string browser = tolvane::testing::setCookie(response, "tolvane_browser");
    if (browser.empty()) {
        std::cout << "status " << response.result_int() << '\n';
        return 1;
    }
    std::cout << browser << '\n';
    return 0;
}

// A reader on a slow line: a small receive window, emptied at the rate given.
int slowGet(const std::string& url, long rate)
{
    const Url where = parseUrl(url);
    net::io_context io;
    tcp::socket s(io);
    s.open(tcp::v4());
    s.set_option(net::socket_base::receive_buffer_size(4096));
    s.connect(*tcp::resolver(io).resolve(where.host, where.port).begin());
    const std::string request = "GET " + where.target + " HTTP/1.1\r\nHost: " + where.host + ":" + where.port +
                                "\r\nConnection: close\r\n\r\n";
    net::write(s, net::buffer(request));
    std::string got;
    std::array<char, 4096> chunk{};
    const auto started = Clock::now();
    for (;;) {
        boost::system::error_code error;
        const std::size_t n = s.read_some(net::buffer(chunk), error);
        got.append(chunk.data(), n);
        if (error) break;
        const auto due = started + std::chrono::microseconds(std::int64_t(got.size()) * 1000000 / rate);
        std::this_thread::sleep_until(due);
    }
    const auto end = got.find("\r\n\r\n");
    const auto length = got.find("Content-Length: ");
    if (end == std::string::npos || length == std::string::npos) {
        std::cout << "got " << got.size() << " of ?\n";
        return 1;
    }
    const std::size_t body = got.size() - end - 4;
    const std::size_t said = std::stoul(got.substr(length + 16));
    std::cout << "got " << body << " of " << said << '\n';
    return body == said ? 0 : 1;
}

int hold(const std::string& url, int count, int seconds, bool tls)
{
    const Url where = parseUrl(url);
    net::io_context io;
    const auto endpoint = *tcp::resolver(io).resolve(where.host, where.port).begin();
    const std::string hello = tls ? tlsHello() : std::string();
    std::vector<tcp::socket> held;
    for (int k = 0; k < count; ++k) {
        tcp::socket socket(io);
        boost::system::error_code error;
        socket.open(tcp::v4(), error);
        if (!sending.from.empty()) socket.bind(tcp::endpoint(net::ip::make_address(sending.from), 0), error);
        socket.connect(endpoint, error);
        if (error) continue;
        if (tls) net::write(socket, net::buffer(hello), error);
        held.push_back(std::move(socket));
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Still open is what the server has not closed: a read that would wait.
    int open = 0;
    for (tcp::socket& socket : held) {
        socket.non_blocking(true);
        std::array<char, 16384> drain{};
        boost::system::error_code error;
        while (!error) socket.read_some(net::buffer(drain), error);
        if (error == net::error::would_block) ++open;
    }
    std::cout << "held " << open << '\n';
    return 0;
}

int guess(const std::string& url, int first, int last, int count)
{
    const Url where = parseUrl(url);
    int looked = 0;
    int refused = 0;
    for (int k = 0; k < count; ++k) {
        const std::string from = "127.0.0." + std::to_string(first + k % (last - first + 1));
        const auto answer = tolvane::testing::postClassCode({where.host, where.port, from}, where.target, "ZZZZ-ZZZZ");
        if (answer.status == 200) ++looked;
        if (answer.status == 429) ++refused;
    }
    std::cout << "looked " << looked << " refused " << refused << '\n';
    return 0;
}

int redraws(const std::string& url, const std::string& token, const std::string& origin, int seconds)
{
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws(io);
    const Url where = parseUrl(url);
    connect(io, beast::get_lowest_layer(ws), where);
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
        request.set(http::field::cookie, "tolvane=" + token);
        request.set(http::field::origin, origin);
    }));
    ws.handshake(where.host + ":" + where.port, where.target);
    ws.binary(true);
    long sent = 0;
    long bytes = 0;
    beast::flat_buffer in;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    bool writing = false;
    std::function<void()> write = [&] {
        if (Clock::now() >= end || sent >= 1000000) return;
        writing = true;
        ws.async_write(net::buffer(std::string_view("\x06", 1)), [&](const beast::error_code& error, std::size_t) {
            writing = false;
            if (error) return;
            ++sent;
            write();
        });
    };
    std::function<void()> read = [&] {
        ws.async_read(in, [&](const beast::error_code& error, std::size_t n) {
            if (error) return;
            bytes += long(n);
            in.consume(in.size());
            read();
        });
    };
    write();
    read();
    while (Clock::now() < end + std::chrono::seconds(1)) io.run_for(std::chrono::milliseconds(100));
    std::cout << "sent " << sent << " redraws, got " << bytes << " bytes\n";
    return 0;
}

// The terminal in raw mode while the game has it.
class RawTerminal {
public:
    RawTerminal()
    {
        // Fails when standard input is no terminal, for instance a pipe; active_ then stays false
        // and the destructor changes nothing.
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        // Without raw mode the terminal would hold keys back until Enter and turn Ctrl-C into a
        // signal instead of passing it to the game.
        cfmakeraw(&raw);
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal()
    {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }

private:
    termios saved_{};
    bool active_ = false;
};

class Player {
public:
    // A stream_descriptor closes the descriptor it owns, so it gets a duplicate and standard input
    // itself stays open.
    Player(net::io_context& io, std::string events) : io_(io), ws_(io), keys_(io, ::dup(STDIN_FILENO)), events_(std::move(events)) {}

    int run(const std::string& url, const std::string& token, const std::string& origin)
    {
        const Url where = parseUrl(url);
        connect(io_, beast::get_lowest_layer(ws_), where);
        // Called while the handshake builds its request, so it must be set before; it adds the
        // session cookie and the Origin.
        ws_.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
            request.set(http::field::cookie, "tolvane=" + token);
            if (!origin.empty()) request.set(http::field::origin, origin);
        }));
        websocket::response_type response;
        beast::error_code error;
        // The form with an error code does not throw, so the status of a refused upgrade can still
        // be printed from the response.
        ws_.handshake(response, where.host + ":" + where.port, where.target, error);
        if (error) {
            std::cout << "status " << response.result_int() << std::endl;
            return 3;
        }
        ws_.binary(true);
        // Made after the upgrade, so a refusal prints on an ordinary terminal. Its destructor
        // restores the settings on return and also when io_.run() throws.
        RawTerminal raw;
        readGame();
        readKeys();
        io_.run();
        return 0;
    }

private:
    // Opens, appends and flushes for each line, so a test watching the file sees an event as soon
    // as it is noted. An empty path means no notes are wanted.
    void note(const std::string& line)
    {
        if (events_.empty()) return;
        std::ofstream(events_, std::ios::app) << line << std::endl;
    }

    void readGame()
    {
        ws_.async_read(in_, [this](const beast::error_code& error, std::size_t) {
            if (error) {
                note(error == websocket::error::closed ? std::string("closed") : "broken " + error.message());
                io_.stop();
                return;
            }
            const std::string frame = beast::buffers_to_string(in_.data());
            in_.consume(in_.size());
            if (!frame.empty() && frame[0] == 0x02) {
                [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, frame.data() + 1, frame.size() - 1);
            } else if (!frame.empty()) {
                const char* names[] = {"?", "input", "output", "ended", "refused", "taken", "redraw", "state", "watched"};
                const int type = frame[0] >= 1 && frame[0] <= 8 ? frame[0] : 0;
                // One line a frame: a STATE's lines are joined by '|'.
                std::string payload = frame.substr(1);
                std::replace(payload.begin(), payload.end(), '\n', '|');
                note(std::string(names[type]) + (payload.empty() ? "" : " " + payload));
            }
            readGame();
        });
    }

    void readKeys()
    {
        keys_.async_read_some(net::buffer(key_), [this](const beast::error_code& error, std::size_t got) {
            // The end of the input stops just this chain; the game's output is still shown until
            // the socket closes.
            if (error) return;
            // Type 1 is input: the keys read, at most 256 at a time, follow the type byte. Ctrl-R
            // is recognised when it comes alone; among other keys it is sent on as input.
            std::string frame(1, '\x01');
            frame.append(key_.data(), got);
            // Ctrl-R asks for a redraw, as the page's reload does.
            if (got == 1 && key_[0] == 0x12) frame = "\x06";
            // Blocks until the frame is sent, and the next read starts after it, so keys keep
            // their order. A failed write throws through io_.run() to main.
            ws_.write(net::buffer(frame));
            readKeys();
        });
    }

    net::io_context& io_;
    websocket::stream<beast::tcp_stream> ws_;
    net::posix::stream_descriptor keys_;
    std::string events_;
    // The pending reads fill in_ and key_ after the functions that started them have returned, so
    // these have to be members.
    beast::flat_buffer in_;
    std::array<char, 256> key_{};
};

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    for (; next + 1 < argc; next += 2) {
        const std::string option = argv[next];
        if (option == "--from") sending.from = argv[next + 1];
        else if (option == "--cookie") sending.cookie = argv[next + 1];
        else if (option == "--forwarded-for") sending.forwardedFor = argv[next + 1];
        else break;
    }
    const int n = argc - next;
    char** arg = argv + next;
    const std::string command = n > 0 ? arg[0] : "";
    try {
        if (command == "code" && n == 3) return postCode(arg[1], arg[2]);
        if (command == "teacher" && n == 3) return postPassword(arg[1], arg[2]);
        if (command == "visit" && n == 2) return visit(arg[1]);
        if (command == "get" && (n == 2 || n == 3)) return get(arg[1], n == 3 ? arg[2] : "");
        if (command == "slow-get" && n == 3) return slowGet(arg[1], std::stol(arg[2]));
        if (command == "hold" && (n == 4 || n == 5))
            return hold(arg[1], std::stoi(arg[2]), std::stoi(arg[3]), n == 5 && std::string(arg[4]) == "tls");
        if (command == "guess" && n == 5) return guess(arg[1], std::stoi(arg[2]), std::stoi(arg[3]), std::stoi(arg[4]));
        if (command == "redraws" && n == 5) return redraws(arg[1], arg[2], arg[3], std::stoi(arg[4]));
        if (command == "play" && (n == 4 || n == 5)) {
            net::io_context io;
            Player player(io, n == 5 ? arg[4] : "");
            return player.run(arg[1], arg[2], arg[3]);
        }
    } catch (const std::exception& error) {
        std::cerr << "web_client: " << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: web_client [--from ADDR] [--cookie COOKIE] [--forwarded-for ADDR] COMMAND: code URL CODE | teacher URL PASSWORD | "
                 "visit URL | get URL [TOKEN] | slow-get URL RATE | hold URL N SECONDS [tls] | guess URL FIRST LAST N | "
                 "redraws URL TOKEN ORIGIN SECONDS | play URL TOKEN ORIGIN [EVENTS]\n";
    return 2;
}
