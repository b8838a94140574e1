/*
 * Makes class codes and reads typed ones back to one stored form, 8 capitals and digits without
 * the hyphen. Typed text goes through `fromTyped` before it is compared, so spelling differences
 * are gone by then.
 */
#include "web/state/class_code.h"

#include <sodium.h>

#include "web/state/password_hash.h"

namespace tolvane {

ClassCode ClassCode::random()
{
    needSodium();
    std::string text(Length, ' ');
    for (char& c : text)
        c = Alphabet[randombytes_uniform(std::uint32_t(Alphabet.size()))];
    return ClassCode(std::move(text));
}

std::optional<ClassCode> ClassCode::fromTyped(std::string_view typed)
{
    std::string text;
    for (char c : typed) {
        if (c == ' ' || c == '-' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c == 'G')
            c = '6';
        // Checked after the changes above, so "kg7m-4xpd" becomes K67M4XPD; a ninth character is
        // refused here, a missing one after the loop.
        if (text.size() == Length || Alphabet.find(c) == std::string_view::npos)
            return std::nullopt;
        text.push_back(c);
    }
    if (text.size() != Length)
        return std::nullopt;
    return ClassCode(std::move(text));
}

std::string ClassCode::shown() const
{
    return text_.substr(0, Length / 2) + "-" + text_.substr(Length / 2);
}

bool ClassCode::matches(std::string_view typed) const
{
    std::optional<ClassCode> other = fromTyped(typed);
    // The comparison reads Length bytes of both texts, so both must be that long.
    if (!other || text_.size() != Length)
        return false;
    return sodium_memcmp(other->text_.data(), text_.data(), Length) == 0;
}

}  // namespace tolvane
