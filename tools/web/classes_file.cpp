/*
 * Turns a classes file into a list of class names and directories, or into one error that names
 * the file and, where one line is at fault, its number. The first fault ends the reading and
 * empties the list, so a caller gets the classes of the whole file or none. Two maps filled during
 * the loop, one by name and one by directory, refuse a line that repeats an earlier one.
 */
#include "web/classes_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "web/class_name.h"

namespace tolvane {

namespace {

// The carriage return is here so that lines ending in CR LF lose it when trimmed; the line feed is
// not, since getline takes it off.
constexpr std::string_view Blanks = " \t\r\v\f";
// Far more than any school's classes; a larger file is not one.
constexpr std::size_t MaxFileBytes = std::size_t(1) << 20;

std::string_view trimmed(std::string_view text)
{
    std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

bool holdsControl(std::string_view text)
{
    // The cast matters where char is signed: without it a UTF-8 byte such as 0xC3 would be
    // negative, count as below 0x20 and be refused.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

}  // namespace

ClassesFileResult readClassesFile(const std::filesystem::path& file)
{
    ClassesFileResult result;
    auto refuse = [&](std::size_t line, const std::string& reason) {
        result.classes.clear();
        result.error = file.string() + (line ? ":" + std::to_string(line) : std::string()) + ": " + reason;
        return result;
    };
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(MaxFileBytes + 1, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A file shorter than the buffer ends the read with both fail and eof set, which is the normal
    // case; fail without eof means the file did not open or could not be read.
    if (in.bad() || (!in && !in.eof()))
        return refuse(0, std::string("cannot be read") + (errno ? ": " + std::string(std::strerror(errno)) : ""));
    bytes.resize(std::size_t(in.gcount()));
    if (bytes.size() > MaxFileBytes)
        return refuse(0, "is larger than a classes file can be (1 MiB)");
    std::map<std::string, std::size_t> lineOfName;
    std::map<std::filesystem::path, std::string> nameOfDirectory;
    std::istringstream lines(bytes);
    std::string text;
    for (std::size_t number = 1; std::getline(lines, text); ++number) {
        std::string_view line = text;
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);  // a byte order mark that an editor put first
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        std::size_t gap = line.find_first_of(Blanks);
        std::string name(line.substr(0, gap));
        if (std::optional<std::string> problem = classNameProblem(name))
            return refuse(number, *problem);
        if (gap == std::string_view::npos)
            return refuse(number, "class " + name + " has no directory: a line is NAME DIRECTORY");
        std::string_view directory = trimmed(line.substr(gap));
        if (holdsControl(directory))
            return refuse(number, "the directory holds a control character");
        std::filesystem::path path = std::filesystem::path(directory).lexically_normal();
        if (!path.is_absolute())
            return refuse(number, "the directory of class " + name + " is not an absolute path");
        if (auto found = lineOfName.find(name); found != lineOfName.end())
            return refuse(number, "class " + name + " is already on line " + std::to_string(found->second));
        // The same directory however it is written: /srv/a, /srv/a/, /srv/x/../a.
        std::filesystem::path same = path.has_filename() ? path : path.parent_path();
        // A path such as /srv/a/ keeps its slash when normalised and so has no filename;
        // parent_path then gives /srv/a, the same key as without the slash.
        if (auto found = nameOfDirectory.find(same); found != nameOfDirectory.end())
            return refuse(number, "the directory " + same.string() + " is already class " + found->second + "'s");
        lineOfName.emplace(name, number);
        nameOfDirectory.emplace(same, name);
        // The path is kept as normalised, with its trailing slash if it had one; the form without
        // it serves only the comparison and the message.
        result.classes.push_back({name, path});
    }
    if (result.classes.empty())
        return refuse(0, "names no class");
    return result;
}

}  // namespace tolvane
