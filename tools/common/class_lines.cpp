/*
 * Splits the text of a classes file into numbered names and directories. The results are views
 * into the caller's text, which must outlive them.
 */
#include "common/class_lines.h"

#include <algorithm>

namespace tolvane {

namespace {

// The carriage return is here so that lines ending in CR LF lose it when trimmed.
constexpr std::string_view Blanks = " \t\r\v\f";

std::string_view trimmed(std::string_view text)
{
    std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

}  // namespace

std::vector<ClassLine> classLines(std::string_view text)
{
    std::vector<ClassLine> lines;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);  // a byte order mark that an editor put first
    // Skipped lines are counted too, so the numbers are those an editor shows.
    for (std::size_t number = 1; !text.empty(); ++number) {
        std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // "maths  /srv/my class" gives the name "maths" and the directory "/srv/my class".
        std::size_t gap = line.find_first_of(Blanks);
        std::string_view directory = gap == std::string_view::npos ? std::string_view() : trimmed(line.substr(gap));
        lines.push_back({number, line.substr(0, gap), directory});
    }
    return lines;
}

bool holdsControl(std::string_view text)
{
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without the cast.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace tolvane
