#pragma once

// Posts the class code as the code page's form does: for the programs that speak to
// tolvane-web as a browser (the end-to-end tests' client, the load benchmark).

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <string>

namespace tolvane::testing {

struct ServerAddress {
    std::string host;
    std::string port;
    std::string from;  // the address to connect from (a loopback one); empty: any
};

// What the browser sends besides the code.
struct CodeSent {
    std::string cookie;        // a Cookie header, such as "tolvane_browser=<id>"
    std::string forwardedFor;  // an X-Forwarded-For header, as a proxy writes it
};

struct CodeAnswer {
    unsigned status = 0;
    std::string cookie;   // as the browser sends it back, "tolvane=<token>"; empty when none came
    std::string browser;  // "tolvane_browser=<id>" when the server gave one
};

// Connects to the server, from the address asked for.
inline void connectTo(boost::beast::tcp_stream& stream, const ServerAddress& address)
{
    namespace net = boost::asio;
    const auto endpoints = net::ip::tcp::resolver(stream.get_executor()).resolve(address.host, address.port);
    if (!address.from.empty()) {
        auto& socket = stream.socket();
        const net::ip::tcp::endpoint from(net::ip::make_address(address.from), 0);
        socket.open(from.protocol());
        socket.bind(from);
        socket.connect(*endpoints.begin());
        return;
    }
    stream.connect(endpoints);
}

// The cookie of this name among a response's Set-Cookie fields, as sent back; empty when none.
template <class Response>
std::string setCookie(const Response& response, const std::string& name)
{
    const auto [first, last] = response.equal_range(boost::beast::http::field::set_cookie);
    for (auto field = first; field != last; ++field) {
        const std::string set(field->value());
        if (set.starts_with(name + "=")) return set.substr(0, set.find(';'));
    }
    return {};
}

// Posts a form's fields (already encoded) to the target, as a page's form does. The
// answer's cookie is the session's it sets (the child's or the teacher's), not the browser's.
inline CodeAnswer postForm(const ServerAddress& address, const std::string& target, const std::string& fields,
                           const CodeSent& sent = {})
{
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    connectTo(stream, address);
    http::request<http::string_body> request{http::verb::post, target, 11};
    request.set(http::field::host, address.host + ":" + address.port);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    if (!sent.cookie.empty()) request.set(http::field::cookie, sent.cookie);
    if (!sent.forwardedFor.empty()) request.set("X-Forwarded-For", sent.forwardedFor);
    request.body() = fields;
    request.prepare_payload();
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    std::string session = setCookie(response, "tolvane");
    if (session.empty()) session = setCookie(response, "tolvane_teacher");
    return {response.result_int(), session, setCookie(response, "tolvane_browser")};
}

inline CodeAnswer postClassCode(const ServerAddress& address, const std::string& target, const std::string& code,
                                const CodeSent& sent = {})
{
    return postForm(address, target, "code=" + code, sent);
}

}  // namespace tolvane::testing
