/*
 * Picks apart the request text that a browser controls: cookies, origins, form fields and accepted
 * encodings. Origins are brought to one spelling by normalOrigin and pageOrigin, so that
 * originAllowed can compare them as plain strings. The list readers share a pattern: cut off one
 * element, shorten the view, and go on until it is empty. Malformed input yields no value or a
 * weight of 0, and no state is kept between calls.
 */
#include "web/protocol/request_checks.h"

#include <algorithm>
#include <cctype>

#include "web/protocol/header_blanks.h"

namespace tolvane {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // Takes unsigned char because std::tolower is undefined for negative values, which a plain
    // char above 0x7f may have.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// host[:port] as a Host header or an origin gives it: a name, an IPv4 address or a
// bracketed IPv6 address, and a port of digits.
bool wellFormedAuthority(std::string_view authority)
{
    if (authority.empty() || authority.size() > 255) return false;
    std::string_view host = authority;
    std::string_view port;
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        // "[::1]:8080" gives host "::1" and port "8080". The brackets are what tell the address's
        // own colons from the one before the port.
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (char c : host)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    } else {
        // Splits at the last colon, so an unbracketed "::1" leaves a colon in the host and fails
        // the check below.
        if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (char c : host)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    }
    // Form only: five digits pass even above 65535, and having no port is fine.
    if (port.size() > 5) return false;
    for (char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string withoutDefaultPort(std::string origin)
{
    for (std::string_view tail : {std::string_view("http://"), std::string_view("https://")}) {
        const std::string_view port = tail == "http://" ? ":80" : ":443";
        if (origin.starts_with(tail) && origin.ends_with(port) && origin.back() != ']')
            origin.erase(origin.size() - port.size());
    }
    return origin;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> formDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%') {
            // Both hex digits must be there: "%41" becomes "A", while a text ending in "%4" is
            // refused whole.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // Yields a raw byte, so the result may hold a NUL or be malformed UTF-8.
            out.push_back(char(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> cookieValue(std::string_view header, std::string_view name)
{
    while (!header.empty()) {
        const auto end = header.find(';');
        const std::string_view pair = trimmed(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        // Splits at the first equals sign, so the value may contain more of them.
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        if (trimmed(pair.substr(0, equals)) != name) continue;
        std::string_view value = trimmed(pair.substr(equals + 1));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> normalOrigin(std::string_view url)
{
    const std::string text = lower(trimmed(url));
    std::string_view view = text;
    std::string_view scheme;
    for (std::string_view known : {std::string_view("http://"), std::string_view("https://")}) {
        if (view.starts_with(known)) scheme = known;
    }
    if (scheme.empty()) return std::nullopt;
    view.remove_prefix(scheme.size());
    if (view.ends_with('/')) view.remove_suffix(1);
    if (!wellFormedAuthority(view)) return std::nullopt;
    return withoutDefaultPort(std::string(scheme) + std::string(view));
}

std::optional<std::string> pageOrigin(std::string_view host, bool tls)
{
    host = trimmed(host);
    if (!wellFormedAuthority(host)) return std::nullopt;
    return withoutDefaultPort((tls ? "https://" : "http://") + lower(host));
}

bool originAllowed(std::string_view origin, std::string_view host, bool tls,
                   const std::vector<std::string>& allowed)
{
    const std::optional<std::string> given = normalOrigin(origin);
    if (!given) return false;
    // A malformed Host gives no own origin, but the list below can still admit the request. Its
    // entries are compared as they stand, so they must already be in the form normalOrigin gives.
    if (const std::optional<std::string> own = pageOrigin(host, tls); own && *own == *given) return true;
    return std::find(allowed.begin(), allowed.end(), *given) != allowed.end();
}

// Cuts at "&" and "=" before decoding, so escaped ones stay inside a value: in "a=1%262&b" the
// field a is "1&2" and b is empty. The first field of the name decides, even if its value is
// malformed and so gives none.
std::optional<std::string> formField(std::string_view body, std::string_view name)
{
    while (!body.empty()) {
        const auto end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        const auto equals = pair.find('=');
        const std::optional<std::string> key = formDecoded(pair.substr(0, equals));
        if (!key || *key != name) continue;
        if (equals == std::string_view::npos) return std::string();
        return formDecoded(pair.substr(equals + 1));
    }
    return std::nullopt;
}

namespace {

// A qvalue in thousandths: "0" or "1", with up to three decimals, "1" only with zeros.
std::optional<int> qValue(std::string_view text)
{
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
    int value = text[0] == '1' ? 1000 : 0;
    if (text.size() == 1) return value;
    // Five characters are a digit, the point and three decimals, as many as the scale can weigh.
    if (text[1] != '.' || text.size() > 5) return std::nullopt;
    int scale = 100;
    for (char c : text.substr(2)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // "0.85" adds 800 and 50 to make 850; "1.001" makes 1001 and is refused below.
        value += (c - '0') * scale;
        scale /= 10;
    }
    if (value > 1000) return std::nullopt;
    return value;
}

}  // namespace

// Returns 0 to 1000. For "gzip;q=0.5, *;q=0.1", gzip gets 500 and br gets 100 through the star.
// The coding must be given in lower case, and as "gzip", since "x-gzip" is renamed below. Without
// a star, a coding the header does not list gets 0, identity included.
int codingWeight(std::string_view acceptEncoding, std::string_view coding)
{
    std::optional<int> own;
    std::optional<int> any;
    while (!acceptEncoding.empty()) {
        const auto comma = acceptEncoding.find(',');
        std::string_view element = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const auto semicolon = element.find(';');
        std::string name = lower(trimmed(element.substr(0, semicolon)));
        if (name.empty()) continue;
        if (name == "x-gzip") name = "gzip";
        int weight = 1000;
        for (std::string_view parameters = semicolon == std::string_view::npos ? "" : element.substr(semicolon + 1);
             !parameters.empty();) {
            const auto next = parameters.find(';');
            const std::string_view parameter = trimmed(parameters.substr(0, next));
            parameters = next == std::string_view::npos ? std::string_view() : parameters.substr(next + 1);
            const auto equals = parameter.find('=');
            if (equals == std::string_view::npos || lower(trimmed(parameter.substr(0, equals))) != "q") continue;
            // A malformed q counts as 0, so the coding is treated as unwanted and not given the
            // full weight that a missing q means.
            weight = qValue(trimmed(parameter.substr(equals + 1))).value_or(0);
        }
        if (name == coding && !own) own = weight;
        if (name == "*" && !any) any = weight;
    }
    // An entry of its own beats the star even at 0: "gzip;q=0, *" gives 0 for gzip.
    return own.value_or(any.value_or(0));
}

}  // namespace tolvane
