#include "web/protocol/client_address.h"

#include <arpa/inet.h>

#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

#include "web/protocol/header_blanks.h"

namespace tolvane {

namespace {

std::string written(int family, const void* bytes)
{
    std::array<char, INET6_ADDRSTRLEN> text{};
    ::inet_ntop(family, bytes, text.data(), text.size());
    return text.data();
}

bool allDigits(std::string_view text)
{
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Splits a header value at the commas outside quoted strings.
std::vector<std::string_view> elements(std::string_view value)
{
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && quoted) {
            ++i;  // the escaped character, if the value has one, is only text
            continue;
        }
        if (value[i] == '"') quoted = !quoted;
        if (value[i] == ',' && !quoted) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(std::min(start, value.size())));
    return parts;
}

// The value of one parameter (`for`, `proto`) of a `Forwarded` element, unquoted; empty
// when it has none.
std::string parameterOf(std::string_view element, std::string_view wanted)
{
    std::size_t start = 0;
    while (start <= element.size()) {
        std::size_t end = element.find(';', start);
        if (end == std::string_view::npos) end = element.size();
        const std::string_view pair = trimmed(element.substr(start, end - start));
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos) {
            std::string name(trimmed(pair.substr(0, equals)));
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name == wanted) {
                std::string_view value = trimmed(pair.substr(equals + 1));
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    std::string unquoted;
                    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                        if (value[i] == '\\' && i + 2 < value.size()) ++i;
                        unquoted.push_back(value[i]);
                    }
                    return unquoted;
                }
                return std::string(value);
            }
        }
        start = end + 1;
    }
    return {};
}

// Whether a scheme a proxy names is TLS; nothing for anything but `http` and `https`.
std::optional<bool> schemeIsTls(std::string_view scheme)
{
    std::string lower(trimmed(scheme));
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "https") return true;
    if (lower == "http") return false;
    return std::nullopt;
}

// The elements of every value of one header, in order.
std::vector<std::string_view> allElements(const std::vector<std::string_view>& values)
{
    std::vector<std::string_view> all;
    for (std::string_view value : values)
        for (std::string_view element : elements(value)) all.push_back(element);
    return all;
}

// The client a list of hops names, read from the right past the trusted proxies. The
// outer nothing: the list names no client that can be used.
std::optional<std::string> nearestUntrusted(const std::vector<std::string>& hops,
                                            const std::function<bool(const std::string&)>& trusted)
{
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const std::optional<std::string> address = normalAddress(*hop);
        if (!address) return std::nullopt;
        if (!trusted(*address)) return address;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> normalAddress(std::string_view text)
{
    text = trimmed(text);
    if (text.size() > 64) return std::nullopt;
    std::string_view bare = text;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view after = text.substr(close + 1);
        if (!after.empty() && !(after.front() == ':' && allDigits(after.substr(1)))) return std::nullopt;
        bare = text.substr(1, close - 1);
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos && text.rfind(':') == colon) {
        // One colon: an IPv4 address and its port.
        if (!allDigits(text.substr(colon + 1))) return std::nullopt;
        bare = text.substr(0, colon);
    }
    const std::string copy(bare);
    in_addr v4{};
    if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) return written(AF_INET, &v4);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, copy.c_str(), &v6) != 1) return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return written(AF_INET, &v4);
    }
    return written(AF_INET6, &v6);
}

AddressKeys addressKeys(std::string_view address)
{
    const std::optional<std::string> normal = normalAddress(address);
    if (!normal) return {std::string(address), std::string(address)};
    in_addr v4{};
    if (::inet_pton(AF_INET, normal->c_str(), &v4) == 1) {
        unsigned char bytes[4];
        std::memcpy(bytes, &v4, 4);
        bytes[3] = 0;
        return {*normal, written(AF_INET, bytes) + "/24"};
    }
    in6_addr v6{};
    ::inet_pton(AF_INET6, normal->c_str(), &v6);
    in6_addr host = v6;
    std::memset(host.s6_addr + 8, 0, 8);
    in6_addr network = v6;
    std::memset(network.s6_addr + 6, 0, 10);
    return {written(AF_INET6, &host) + "/64", written(AF_INET6, &network) + "/48"};
}

std::optional<std::string> forwardedClient(const std::vector<std::string_view>& forwarded,
                                           const std::vector<std::string_view>& forwardedFor,
                                           const std::function<bool(const std::string&)>& trusted)
{
    std::optional<std::string> byForwarded;
    std::optional<std::string> byForwardedFor;
    if (!forwarded.empty()) {
        std::vector<std::string> hops;
        for (std::string_view element : allElements(forwarded)) hops.push_back(parameterOf(element, "for"));
        byForwarded = nearestUntrusted(hops, trusted);
        if (!byForwarded) return std::nullopt;
    }
    if (!forwardedFor.empty()) {
        std::vector<std::string> hops;
        for (std::string_view element : allElements(forwardedFor)) hops.emplace_back(trimmed(element));
        byForwardedFor = nearestUntrusted(hops, trusted);
        if (!byForwardedFor) return std::nullopt;
    }
    if (byForwarded && byForwardedFor && *byForwarded != *byForwardedFor) return std::nullopt;
    return byForwarded ? byForwarded : byForwardedFor;
}

namespace {

// The scheme the browser used, as the trusted proxies say. In `Forwarded` each proxy
// adds an element about the hop it was reached by: read from the right, the element of
// the first hop that is no trusted proxy (or that names none) was written by a trusted
// proxy about the browser's own connection; those left of it are the client's words. Of
// `X-Forwarded-Proto`, only the last element is the nearest proxy's.
std::optional<bool> forwardedTls(const ForwardingHeaders& headers,
                                 const std::function<bool(const std::string&)>& trusted)
{
    std::optional<bool> byForwarded;
    const std::vector<std::string_view> hops = allElements(headers.forwarded);
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const std::optional<std::string> address = normalAddress(parameterOf(*hop, "for"));
        if (address && trusted(*address) && std::next(hop) != hops.rend()) continue;
        byForwarded = schemeIsTls(parameterOf(*hop, "proto"));
        break;
    }
    std::optional<bool> byProto;
    if (const std::vector<std::string_view> protos = allElements(headers.forwardedProto); !protos.empty())
        byProto = schemeIsTls(protos.back());
    if (byForwarded && byProto && *byForwarded != *byProto) return std::nullopt;
    return byForwarded ? byForwarded : byProto;
}

}  // namespace

Peer requestPeer(const Peer& connection, const ForwardingHeaders& headers,
                 const std::function<bool(const std::string&)>& trusted)
{
    if (!trusted(connection.address)) return connection;
    Peer behind = connection;
    if (const std::optional<std::string> client = forwardedClient(headers.forwarded, headers.forwardedFor, trusted))
        behind.address = *client;
    if (const std::optional<bool> tls = forwardedTls(headers, trusted)) behind.tls = *tls;
    return behind;
}

}  // namespace tolvane
