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
};

struct CodeAnswer {
    unsigned status = 0;
    std::string cookie;  // as the browser sends it back, "tolvane=<token>"; empty when none came
};

inline CodeAnswer postClassCode(const ServerAddress& address, const std::string& target, const std::string& code)
{
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(boost::asio::ip::tcp::resolver(io).resolve(address.host, address.port));
    http::request<http::string_body> request{http::verb::post, target, 11};
    request.set(http::field::host, address.host + ":" + address.port);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    request.body() = "code=" + code;
    request.prepare_payload();
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    const std::string cookie(response[http::field::set_cookie]);
    return {response.result_int(), cookie.substr(0, cookie.find(';'))};
}

// Posts a form's fields (already encoded) to the target, as a page's form does.
inline CodeAnswer postForm(const ServerAddress& address, const std::string& target, const std::string& fields)
{
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(boost::asio::ip::tcp::resolver(io).resolve(address.host, address.port));
    http::request<http::string_body> request{http::verb::post, target, 11};
    request.set(http::field::host, address.host + ":" + address.port);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    request.body() = fields;
    request.prepare_payload();
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    const std::string cookie(response[http::field::set_cookie]);
    return {response.result_int(), cookie.substr(0, cookie.find(';'))};
}

}  // namespace tolvane::testing
