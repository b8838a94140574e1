/*
 * Turns the class's settings file into a ClassSettings and composes the text for a changed one.
 * Reading opens the file, checks its status and its directory's, reads it within a size limit and
 * hands the text to parse; a failure on the way yields settings without a value. Parsing and
 * rewriting split lines with the same two helpers, so both recognise a hall-reset line alike. The
 * original text is kept beside the parsed value, because a rewrite starts from it.
 */
#include "records/class_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/descriptor.h"
#include "base/trusted_file.h"

namespace tolvane {

namespace {

constexpr std::string_view HallReset = "hall-reset";
constexpr std::string_view Blanks = " \t\r";

struct Setting {
    std::string_view name;
    std::string_view value;
};

// A line's name and value; an empty name for a line that sets nothing.
Setting settingOf(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(Blanks);
    if (first == std::string_view::npos || line[first] == '#') return {};
    // Trimming the end first means a blank found later is always followed by a value: "
    // hall-reset  on " gives "hall-reset" and "on".
    line = line.substr(first, line.find_last_not_of(Blanks) + 1 - first);
    const std::size_t gap = line.find_first_of(Blanks);
    if (gap == std::string_view::npos) return {line, {}};
    return {line.substr(0, gap), line.substr(line.find_first_not_of(Blanks, gap))};
}

// The views point into the given text, which must outlive them. A final newline adds no empty
// line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

}  // namespace

ClassSettings ClassSettings::parse(std::string_view text)
{
    ClassSettings settings;
    settings.found_ = Found::Used;
    settings.text_ = std::string(text);
    for (std::string_view line : linesOf(text)) {
        // Later lines win: "on" followed by "off" leaves false, while "on" followed by "maybe"
        // leaves true.
        const Setting setting = settingOf(line);
        // A value the game does not know leaves the setting as the lines before left it.
        if (setting.name == HallReset && (setting.value == "on" || setting.value == "off"))
            settings.hallReset_ = setting.value == "on";
    }
    return settings;
}

ClassSettings ClassSettings::read(int directoryFd)
{
    ClassSettings settings;
    auto ignored = [&settings](std::string why) {
        settings.found_ = Found::Ignored;
        settings.ignoredBecause_ = std::move(why);
        return settings;
    };
    // O_NONBLOCK: a FIFO put in its place opens without waiting, and is refused.
    Descriptor file{::openat(directoryFd, FileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (!file.isOpen()) {
        // No file is the normal case and stays Missing, with no reason given.
        if (errno == ENOENT) return settings;
        if (errno == ELOOP) return ignored("a symbolic link, not a regular file");
        return ignored(std::strerror(errno));
    }
    struct stat status {};
    struct stat place {};
    if (::fstat(file.get(), &status) != 0 || ::fstat(directoryFd, &place) != 0) return ignored(std::strerror(errno));
    if (auto why = distrustOf(status, place)) return ignored(*why);
    if (std::size_t(status.st_size) > MostBytes) return ignored("larger than 4 KiB");

    // One byte beyond the limit tells a file of exactly 4096 bytes, which passes, from a longer
    // one, without reading the rest of it.
    std::string text(MostBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ignored(std::strerror(errno));
        if (n == 0) break;
        got += std::size_t(n);
    }
    // It may have grown since fstat.
    if (got > MostBytes) return ignored("larger than 4 KiB");
    text.resize(got);
    return parse(text);
}

// The first hall-reset line is replaced where it stands and later ones are dropped, so the new
// value cannot be overridden further down.
std::string ClassSettings::textWithHallReset(bool on) const
{
    const std::string line = std::string(HallReset) + (on ? " on" : " off");
    std::string text;
    bool set = false;
    for (std::string_view kept : linesOf(text_)) {
        if (settingOf(kept).name == HallReset) {
            if (!set) text += line + '\n';
            set = true;
            continue;
        }
        text += std::string(kept) + '\n';
    }
    if (!set) {
        // Only a text with no lines gets the explaining header.
        if (text.empty())
            text = "# Tolvane's settings for this class (see man 6 tolvane).\n"
                   "# hall-reset: whether children may reset a Hall of Fame (on or off).\n";
        text += line + '\n';
    }
    return text;
}

}  // namespace tolvane
