/*
 * Turns a small text file into an ordered list of names and values, or into one error that tells
 * where it went wrong. readConfigFile checks the file, reads it whole and hands the text to
 * parseConfig, which walks it line by line. Whether a name is a known option is not asked here,
 * and a repeated name gives a setting each time, in the file's order.
 */
#include "web/state/web_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/descriptor.h"

namespace tolvane {

namespace {

constexpr off_t MostBytes = 64 * 1024;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool nameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

ConfigFileResult parseConfig(std::string_view text, const std::string& where)
{
    ConfigFileResult result;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // Taken off before the checks below, or a skipped line would be read again forever. A last
        // line without a newline takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        // One bad line voids the whole text: settings already gathered are dropped, so a caller
        // never gets half a configuration.
        const auto fail = [&](const std::string& why) {
            result.settings.clear();
            result.error = where + ":" + std::to_string(number) + ": " + why;
            return result;
        };
        std::size_t length = 0;
        while (length < line.size() && nameCharacter(line[length])) ++length;
        const std::string name(line.substr(0, length));
        if (name.empty()) return fail("a line is a name and a value, such as: listen 0.0.0.0:8080");
        std::string_view rest = line.substr(length);
        const std::string_view blanks = rest;
        rest = trimmed(rest);
        // Without '=' a blank must part name and value. Equal sizes mean trimming took nothing
        // off, as in `listen:80`, where the name stops at the colon.
        if (!rest.empty() && rest.front() == '=') {
            rest = trimmed(rest.substr(1));
        } else if (!rest.empty() && rest.size() == blanks.size()) {
            return fail("\"" + name + "\" is followed by neither a blank nor '='");
        }
        if (rest.empty()) return fail(name + " needs a value");
        // Where char is signed, the bytes of non-ASCII UTF-8 are negative; `c >= 0` keeps them
        // from counting as control characters.
        for (char c : rest)
            if ((c >= 0 && c < ' ' && c != '\t') || c == 0x7f) return fail("the value of " + name + " holds a control character");
        result.settings.push_back({name, std::string(rest), number});
    }
    return result;
}

ConfigFileResult readConfigFile(const std::filesystem::path& file)
{
    const auto failed = [&](const std::string& why) { return ConfigFileResult{{}, file.string() + ": " + why}; };
    // No-block: a pipe in the file's place must not hang the server.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return failed(std::strerror(errno));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return failed(std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return failed("is not a regular file");
    if (status.st_size > MostBytes) return failed("is larger than a configuration may be (64 KiB)");
    // The spare byte leaves room for the read that returns 0 at the end. A file that grew since
    // fstat fills it and is refused.
    std::string text(std::size_t(status.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(std::strerror(errno));
        if (n == 0) break;
        got += std::size_t(n);
        if (got == text.size()) return failed("is larger than a configuration may be (64 KiB)");
    }
    text.resize(got);
    return parseConfig(text, file.string());
}

}  // namespace tolvane
