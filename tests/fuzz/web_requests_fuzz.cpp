// What the class server reads of a browser's bytes: the input is taken whole as a
// WebSocket message from the page, a Cookie header, an Origin and a Host header, and a
// form body (a teacher's change among them) and an Accept-Encoding header; split at its first newline it is also an Origin and the Host it is checked
// against.
//
// What must hold: a message is taken only with a type the page sends and within its
// length, its payload the rest of it; a cookie's value has no ';' in it; a normal origin
// is normal already and in small letters, and the page's own origin is allowed for its
// Host; a field decodes to no more bytes than it had; a coding's weight is a q, 0 to 1;
// a client read from Forwarded or X-Forwarded-For (the input as either, and the halves
// as one each) is a normal address and no trusted proxy.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "web/protocol/client_address.h"
#include "web/protocol/frame.h"
#include "web/protocol/mend_form.h"
#include "web/protocol/request_checks.h"

namespace {

using tolvane::fuzzing::require;

void checkFrame(std::string_view bytes)
{
    const auto decoded = tolvane::decodePageFrame(bytes);
    if (const auto* frame = std::get_if<tolvane::PageFrame>(&decoded)) {
        require(bytes.size() <= tolvane::MaxPageFrame, "an overlong message is refused");
        require(frame->type == tolvane::FrameType::Input || frame->type == tolvane::FrameType::Redraw,
                "only INPUT and REDRAW come from the page");
        require(frame->payload == bytes.substr(1), "the payload is the rest of the message");
    } else {
        require(bytes.empty() || bytes.size() > tolvane::MaxPageFrame || (bytes[0] != 0x01 && bytes[0] != 0x06),
                "a message of the page's types within its length is taken");
    }
}

void checkOrigin(std::string_view origin, std::string_view host)
{
    if (const auto normal = tolvane::normalOrigin(origin)) {
        require(tolvane::normalOrigin(*normal) == normal, "a normal origin stays as it is");
        for (char c : *normal) require(!std::isupper(static_cast<unsigned char>(c)), "a normal origin is in small letters");
    }
    for (bool tls : {false, true}) {
        if (const auto own = tolvane::pageOrigin(host, tls))
            require(tolvane::originAllowed(*own, host, tls, {}), "the page's own origin is allowed");
    }
    require(!tolvane::originAllowed(origin, host, false, {}) || tolvane::normalOrigin(origin).has_value(),
            "only an origin is allowed");
}

void checkForwarded(std::string_view forwarded, std::string_view forwardedFor)
{
    const auto trusted = [](const std::string& address) { return address == "10.0.0.1"; };
    const std::vector<std::vector<std::string_view>> tries[] = {
        {{forwarded}, {}}, {{}, {forwarded}}, {{forwarded}, {forwardedFor}}};
    for (const auto& headers : tries) {
        if (const auto client = tolvane::forwardedClient(headers[0], headers[1], trusted)) {
            require(tolvane::normalAddress(*client) == client, "the client is a normal address");
            require(!trusted(*client), "the client is no trusted proxy");
        }
    }
    if (const auto normal = tolvane::normalAddress(forwarded))
        require(tolvane::normalAddress(*normal) == normal, "a normal address stays as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkFrame(bytes);
    if (const auto mend = tolvane::mendOf(bytes)) {
        const auto fields = tolvane::mendFields(*mend);
        require(!fields.empty() && fields.front().first == "change", "the confirming form names the change first");
        require(tolvane::formField(bytes, "change") == fields.front().second, "the change is the one asked for");
    }
    if (const auto value = tolvane::cookieValue(bytes, "tolvane"))
        require(value->find(';') == std::string::npos, "a cookie's value ends at ';'");
    const auto newline = bytes.find('\n');
    checkOrigin(bytes.substr(0, newline), newline == std::string_view::npos ? bytes : bytes.substr(newline + 1));
    checkForwarded(bytes.substr(0, newline), newline == std::string_view::npos ? bytes : bytes.substr(newline + 1));
    if (const auto field = tolvane::formField(bytes, "code"))
        require(field->size() <= bytes.size(), "a field decodes to no more than it had");
    for (const char* coding : {"gzip", "br"}) {
        const int weight = tolvane::codingWeight(bytes, coding);
        require(weight >= 0 && weight <= 1000, "a coding's weight is a q in thousandths");
    }
    return 0;
}
