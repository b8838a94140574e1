/*
 * Splits the command line into the game's own options and the arguments handed on. The program
 * name goes into rest first, then option and value pairs are taken from the front until something
 * else stands there, and what remains is appended unchanged. A refusal returns at once with error
 * set.
 */
#include "game/game_options.h"

#include <charconv>

namespace tolvane {

namespace {

bool parseDescriptor(const std::string& text, int& fd)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, fd);
    // The whole text must be a number: "3x" stops at the x and "-1" is below zero, so both are
    // refused, though fd has been written by then.
    return error == std::errc() && stop == end && !text.empty() && fd >= 0;
}

}  // namespace

ParsedArguments parseGameArguments(const std::vector<std::string>& arguments)
{
    ParsedArguments parsed;
    std::size_t next = 0;
    if (next < arguments.size()) parsed.rest.push_back(arguments[next++]);
    while (next < arguments.size()) {
        const std::string& option = arguments[next];
        // A "--" ends the options only after one, so arguments that began with it
        // before reach the companion program as they did.
        if (option == "--" && next > 1) {
            ++next;
            break;
        }
        if (option != "--events-fd" && option != "--hall-reset-default") break;
        // Checked before the value is read, which would otherwise lie past the end.
        if (next + 1 == arguments.size()) {
            parsed.error = option + " needs a value";
            return parsed;
        }
        const std::string& value = arguments[next + 1];
        if (option == "--events-fd") {
            if (!parseDescriptor(value, parsed.options.eventsFd)) {
                parsed.error = "--events-fd takes a descriptor's number, not '" + value + "'";
                return parsed;
            }
        } else if (value == "on" || value == "off") {
            parsed.options.hallResetWhenUnset = value == "on";
        } else {
            parsed.error = "--hall-reset-default takes on or off, not '" + value + "'";
            return parsed;
        }
        next += 2;
    }
    parsed.rest.insert(parsed.rest.end(), arguments.begin() + std::ptrdiff_t(next), arguments.end());
    return parsed;
}

}  // namespace tolvane
