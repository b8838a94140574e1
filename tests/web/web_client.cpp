// A small client of tolvane-web for the end-to-end tests, speaking to it as the page does.
//
//   web_client code URL CODE            POSTs the class code; prints the session's token,
//                                       or "status N" when no cookie came
//   web_client teacher URL PASSWORD     POSTs the teacher's password to URL (the
//                                       teacher's page); prints the cookie, name=token,
//                                       or "status N" when no cookie came
//   web_client get URL [TOKEN]          GETs URL; prints the status and the Location.
//                                       TOKEN is a child's, or name=token for another cookie
//   web_client play URL TOKEN ORIGIN [EVENTS]
//                                       opens the game's WebSocket and joins it to this
//                                       terminal: keys typed go in, the game's output
//                                       comes out. What else comes (ENDED, TAKEN,
//                                       REFUSED, STATE with its lines joined by '|',
//                                       WATCHED) is appended to EVENTS, a line each. A
//                                       refused upgrade prints "status N" and exits 3.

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
#include <fstream>
#include <iostream>
#include <string>

#include "support/class_code_client.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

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

void connect(net::io_context& io, beast::tcp_stream& stream, const Url& url)
{
    tcp::resolver resolver(io);
    stream.connect(resolver.resolve(url.host, url.port));
}

int postCode(const std::string& url, const std::string& code)
{
    const Url where = parseUrl(url);
    const auto answer = tolvane::testing::postClassCode({where.host, where.port}, where.target, code);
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
    const auto answer = tolvane::testing::postForm({where.host, where.port}, where.target, fields);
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

// The terminal in raw mode while the game has it.
class RawTerminal {
public:
    RawTerminal()
    {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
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
    Player(net::io_context& io, std::string events) : io_(io), ws_(io), keys_(io, ::dup(STDIN_FILENO)), events_(std::move(events)) {}

    int run(const std::string& url, const std::string& token, const std::string& origin)
    {
        const Url where = parseUrl(url);
        connect(io_, beast::get_lowest_layer(ws_), where);
        ws_.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
            request.set(http::field::cookie, "tolvane=" + token);
            if (!origin.empty()) request.set(http::field::origin, origin);
        }));
        websocket::response_type response;
        beast::error_code error;
        ws_.handshake(response, where.host + ":" + where.port, where.target, error);
        if (error) {
            std::cout << "status " << response.result_int() << std::endl;
            return 3;
        }
        ws_.binary(true);
        RawTerminal raw;
        readGame();
        readKeys();
        io_.run();
        return 0;
    }

private:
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
            if (error) return;
            std::string frame(1, '\x01');
            frame.append(key_.data(), got);
            // Ctrl-R asks for a redraw, as the page's reload does.
            if (got == 1 && key_[0] == 0x12) frame = "\x06";
            ws_.write(net::buffer(frame));
            readKeys();
        });
    }

    net::io_context& io_;
    websocket::stream<beast::tcp_stream> ws_;
    net::posix::stream_descriptor keys_;
    std::string events_;
    beast::flat_buffer in_;
    std::array<char, 256> key_{};
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "code" && argc == 4) return postCode(argv[2], argv[3]);
        if (command == "teacher" && argc == 4) return postPassword(argv[2], argv[3]);
        if (command == "get" && (argc == 3 || argc == 4)) return get(argv[2], argc == 4 ? argv[3] : "");
        if (command == "play" && (argc == 5 || argc == 6)) {
            net::io_context io;
            Player player(io, argc == 6 ? argv[5] : "");
            return player.run(argv[2], argv[3], argv[4]);
        }
    } catch (const std::exception& error) {
        std::cerr << "web_client: " << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: web_client code URL CODE | teacher URL PASSWORD | get URL [TOKEN] | play URL TOKEN ORIGIN [EVENTS]\n";
    return 2;
}
