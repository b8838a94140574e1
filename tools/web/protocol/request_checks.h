#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The value of the cookie `name` in a Cookie header; the first one when it is given twice.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

// An origin as browsers send it: scheme://host[:port] in small letters, without the
// scheme's default port. Empty when `url` is not an http or https origin (a path other
// than "/" included).
std::optional<std::string> normalOrigin(std::string_view url);

// The page's own origin, from the Host header and whether the connection is TLS.
std::optional<std::string> pageOrigin(std::string_view host, bool tls);

// A WebSocket's Origin is the page's own or one given on the command line (normal already).
bool originAllowed(std::string_view origin, std::string_view host, bool tls,
                   const std::vector<std::string>& allowed);

// A field of an application/x-www-form-urlencoded body, decoded; the first when given
// twice. Empty when missing or badly encoded.
std::optional<std::string> formField(std::string_view body, std::string_view name);

// How much an Accept-Encoding header wants `coding` (in small letters), in thousandths:
// its own entry's q (x-gzip counts as gzip), else that of "*", else 0. A badly written
// q gives 0, so nothing is sent compressed that the browser did not clearly ask for.
int codingWeight(std::string_view acceptEncoding, std::string_view coding);

}  // namespace tolvane
