/*
 * Reads a classes file whole, then checks it line by line and stops at the first fault. Two maps
 * remember the names and directories already taken, so that a repeat can be reported with the line
 * or class that came first.
 */
#include "web/state/classes_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "common/class_lines.h"
#include "web/state/class_name.h"

namespace tolvane {

namespace {

// Far more than any school's classes; a larger file is not one.
constexpr std::size_t MaxFileBytes = std::size_t(1) << 20;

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
    // One byte more than allowed is asked for: getting it shows that the file is too large without
    // reading the rest.
    std::string bytes(MaxFileBytes + 1, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A file shorter than the buffer ends the read with both fail and eof set, which is the usual
    // case; failure without eof is a real error.
    if (in.bad() || (!in && !in.eof()))
        return refuse(0, std::string("cannot be read") + (errno ? ": " + std::string(std::strerror(errno)) : ""));
    bytes.resize(std::size_t(in.gcount()));
    if (bytes.size() > MaxFileBytes)
        return refuse(0, "is larger than a classes file can be (1 MiB)");
    std::map<std::string, std::size_t> lineOfName;
    std::map<std::filesystem::path, std::string> nameOfDirectory;
    for (const ClassLine& line : classLines(bytes)) {
        const std::size_t number = line.number;
        std::string name(line.name);
        if (std::optional<std::string> problem = classNameProblem(name))
            return refuse(number, *problem);
        if (line.directory.empty())
            return refuse(number, "class " + name + " has no directory: a line is NAME DIRECTORY");
        if (holdsControl(line.directory))
            return refuse(number, "the directory holds a control character");
        // Normalised as text only, without looking at the disk, so links are not followed.
        std::filesystem::path path = std::filesystem::path(line.directory).lexically_normal();
        if (!path.is_absolute())
            return refuse(number, "the directory of class " + name + " is not an absolute path");
        if (auto found = lineOfName.find(name); found != lineOfName.end())
            return refuse(number, "class " + name + " is already on line " + std::to_string(found->second));
        // The same directory however it is written: /srv/a, /srv/a/, /srv/x/../a.
        std::filesystem::path same = path.has_filename() ? path : path.parent_path();
        if (auto found = nameOfDirectory.find(same); found != nameOfDirectory.end())
            return refuse(number, "the directory " + same.string() + " is already class " + found->second + "'s");
        lineOfName.emplace(name, number);
        nameOfDirectory.emplace(same, name);
        // The path keeps a trailing slash if it had one; `same` serves only to find repeats.
        result.classes.push_back({name, path});
    }
    if (result.classes.empty())
        return refuse(0, "names no class");
    return result;
}

}  // namespace tolvane
