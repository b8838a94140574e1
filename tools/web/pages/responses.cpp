/*
 * Builds the HTTP answers in layers: basicResponse sets the shared headers, and the other
 * responses come from it, directly or through plainResponse, and add what their case needs, such
 * as Location or Allow. tooManyTries only turns a wait into a sentence.
 */
#include "web/pages/responses.h"

#include <utility>

namespace tolvane {

namespace http = boost::beast::http;

HttpResponse basicResponse(unsigned version, http::status status, std::string_view type, std::string body)
{
    HttpResponse response{status, version};
    response.set(http::field::server, "tolvane-web");
    response.set(http::field::content_type, type);
    // Limits scripts, styles and other resources to the page's own origin. Inline script is
    // blocked too, so a page's script has to come from a file.
    response.set("Content-Security-Policy", "default-src 'self'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.body() = std::move(body);
    return response;
}

HttpResponse plainResponse(unsigned version, http::status status, std::string_view text)
{
    return basicResponse(version, status, "text/plain; charset=utf-8", std::string(text) + "\n");
}

HttpResponse redirect(unsigned version, const std::string& to)
{
    // 303 makes the browser fetch the new address with GET, also after a posted form.
    HttpResponse response = basicResponse(version, http::status::see_other, "text/plain; charset=utf-8", "");
    response.set(http::field::location, to);
    response.set(http::field::cache_control, "no-store");
    return response;
}

HttpResponse notAllowed(unsigned version, std::string_view allow)
{
    HttpResponse response = plainResponse(version, http::status::method_not_allowed, "Method not allowed");
    response.set(http::field::allow, allow);
    return response;
}

std::string tooManyTries(std::chrono::seconds wait)
{
    // Rounded up, so that the wait told is not too short: 61 seconds become 2 minutes. Hours, from
    // 120 minutes on, round up likewise: 121 minutes become 3 hours.
    const long minutes = long((wait.count() + 59) / 60);
    if (minutes <= 1) return "Too many tries. Wait a minute, then try again.";
    if (minutes < 120) return "Too many tries. Wait " + std::to_string(minutes) + " minutes, then try again.";
    return "Too many tries. Wait " + std::to_string((minutes + 59) / 60) + " hours, then try again.";
}

HttpResponse htmlPage(unsigned version, http::status status, std::optional<std::string> page)
{
    // Without a page the given status is dropped and a 500 goes out.
    HttpResponse response = page ? basicResponse(version, status, "text/html; charset=utf-8", std::move(*page))
                                 : plainResponse(version, http::status::internal_server_error,
                                                 "The page's files are not installed.");
    response.set(http::field::cache_control, "no-store");
    return response;
}

}  // namespace tolvane
