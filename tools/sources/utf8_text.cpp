#include "sources/utf8_text.h"

#include <cstdint>

#include "console/code_page.h"

namespace tolvane {

namespace {

// The length of the well-formed sequence that text starts with, 0 when it starts with none.
std::size_t wellFormedLength(std::string_view text)
{
    const auto length = std::size_t(utf8Length(std::uint8_t(text[0])));
    if (length == 0 || length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if (!utf8Continues(text.substr(0, k), std::uint8_t(text[k]))) return 0;
    return length;
}

}  // namespace

Utf8Text decodeUtf8(std::string_view text)
{
    Utf8Text out;
    while (!text.empty()) {
        const std::size_t length = wellFormedLength(text);
        if (length == 0) {
            out.badColumn = int(out.chars.size()) + 1;
            return out;
        }
        out.chars += utf8Value(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace tolvane
