/*
 * Turns stored values into text for output. Stored bytes pass through the console's code page, so
 * names, dates and unknown level codes come out as glyphs, while scores and counts are formatted
 * here. csvField is a last step, for text already made readable.
 */
#include "class/record_text.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "console/code_page.h"
#include "records/level.h"

namespace tolvane {

namespace {

std::string_view withoutTrailingBlanks(std::string_view codes)
{
    while (!codes.empty() && showsBlank(std::uint8_t(codes.back())))
        codes.remove_suffix(1);
    return codes;
}

}  // namespace

std::string shownField(std::string_view codes)
{
    return shownText(withoutTrailingBlanks(codes));
}

std::size_t shownWidth(std::string_view codes)
{
    return withoutTrailingBlanks(codes).size();
}

std::string scoreText(float score)
{
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, score);
    // The shortest form of a float fits in 32 characters, so the question mark is only a fallback.
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string countText(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string levelText(char level)
{
    if (std::optional<Level> known = Level::ofCode(level))
        return std::string(known->name());
    return shownText(std::string_view(&level, 1));
}

std::string csvField(std::string_view text)
{
    std::string cell;
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =A,"B"
    // becomes "'=A,""B""".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        cell = "'";
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out += '"';
}

}  // namespace tolvane
