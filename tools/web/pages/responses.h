#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The answers the pages are made of, each with the server's security headers. `version`
// is the request's HTTP version.
HttpResponse basicResponse(unsigned version, boost::beast::http::status status, std::string_view type,
                           std::string body);
HttpResponse plainResponse(unsigned version, boost::beast::http::status status, std::string_view text);
HttpResponse redirect(unsigned version, const std::string& to);
HttpResponse notAllowed(unsigned version, std::string_view allow);
// What the sign-in pages say to a browser that must wait so long before its next try.
std::string tooManyTries(std::chrono::seconds wait);
// A page filled in from a template; a 500 when its files are not installed. Never cached.
HttpResponse htmlPage(unsigned version, boost::beast::http::status status, std::optional<std::string> page);

}  // namespace tolvane
