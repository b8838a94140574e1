#include "web/state/class_name.h"

namespace tolvane {

namespace {

constexpr std::size_t MaxNameBytes = 64;

// The length of the UTF-8 sequence at the start of text, or 0 when it is not one of a
// character other than a C1 control.
std::size_t sequenceLength(std::string_view text)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char first = byte(0);
    std::size_t length = first < 0x80 ? 1 : first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                                        : first >= 0xF0 && first <= 0xF4 ? 4 : 0;
    if (length == 0 || length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates, beyond U+10FFFF and the C1 controls (U+0080 to U+009F).
    if (length == 2 && first == 0xC2 && byte(1) < 0xA0)
        return 0;
    if (length == 3 && ((first == 0xE0 && byte(1) < 0xA0) || (first == 0xED && byte(1) >= 0xA0)))
        return 0;
    if (length == 4 && ((first == 0xF0 && byte(1) < 0x90) || (first == 0xF4 && byte(1) >= 0x90)))
        return 0;
    return length;
}

}  // namespace

std::optional<std::string> classNameProblem(std::string_view name)
{
    if (name.empty())
        return "a class name is needed";
    if (name.size() > MaxNameBytes)
        return "a class name is at most " + std::to_string(MaxNameBytes) + " bytes";
    if (name.front() == '.')
        return "a class name may not begin with '.'";
    for (std::size_t k = 0; k < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[k]);
        if (c < 0x20 || c == 0x7F)
            return "a class name may not hold a control character";
        if (c == '/')
            return "a class name may not hold '/'";
        std::size_t length = sequenceLength(name.substr(k));
        if (length == 0)
            return "a class name is UTF-8 text";
        k += length;
    }
    return std::nullopt;
}

}  // namespace tolvane
