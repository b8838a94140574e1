/*
 * Decodes UTF-8 strictly and stops at the first malformed sequence, leaving the code points before
 * it in chars and its position, counted in characters from 1, in badColumn.
 */
#include "bank/utf8_text.h"

namespace tolvane {

namespace {

// The length of a sequence from its lead byte, 0 for a byte that cannot lead one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only lead overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

Utf8Text decodeUtf8(std::string_view text)
{
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    Utf8Text out;
    std::size_t at = 0;
    while (at < text.size()) {
        auto lead = static_cast<unsigned char>(text[at]);
        int length = sequenceLength(lead);
        if (length == 0 || at + std::size_t(length) > text.size()) {
            out.badColumn = int(out.chars.size()) + 1;
            return out;
        }
        // The shift keeps the lead's payload bits: E2 82 AC starts as 2, then grows to 0x82 and
        // 0x20AC.
        char32_t c = length == 1 ? lead : char32_t(lead & (0x7F >> length));
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[at + std::size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                out.badColumn = int(out.chars.size()) + 1;
                return out;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms such as E0 80 80 and surrogates have well-formed bytes, so only their
        // value gives them away.
        if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.badColumn = int(out.chars.size()) + 1;
            return out;
        }
        out.chars += c;
        at += std::size_t(length);
    }
    return out;
}

}  // namespace tolvane
