// The class server's configuration file as any bytes: each setting read is a name of
// small letters, digits and hyphens and a value with no control character and no blank
// at either end, on a line that exists; an error reads no setting and names the line.
// The settings read, put before a command line, either are refused by a line that
// exists or make a command line that is followed.

#include <cstddef>
#include <cstdint>
#include <charconv>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "web/command_line.h"
#include "web/state/web_config.h"

using tolvane::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvane::ConfigFileResult read = tolvane::parseConfig(text, "f");
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (!read.error.empty()) {
        require(read.settings.empty(), "an error reads no setting");
        require(read.error.starts_with("f:"), "an error names the file's line");
    }
    for (const tolvane::ConfigSetting& setting : read.settings) {
        require(!setting.name.empty() && !setting.value.empty(), "a setting has a name and a value");
        require(setting.line >= 1 && setting.line <= lines, "a setting is on a line of the text");
        for (char c : setting.name)
            require((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-', "a name is of its characters");
        for (char c : setting.value)
            require(c == '\t' || (static_cast<unsigned char>(c) >= ' ' && c != 0x7f), "no control character");
        require(setting.value.front() != ' ' && setting.value.back() != ' ', "a value is trimmed");
    }
    for (const std::vector<std::string_view>& arguments :
         {std::vector<std::string_view>{}, std::vector<std::string_view>{"code"}}) {
        const auto merged = tolvane::withSettings(arguments, read.settings, "f");
        if (const auto* wrong = std::get_if<tolvane::CommandLineError>(&merged)) {
            const std::string& message = wrong->message;
            require(message.starts_with("f:"), "a setting's fault names the file");
            std::size_t line = 0;
            const auto [end, error] = std::from_chars(message.data() + 2, message.data() + message.size(), line);
            require(error == std::errc() && line >= 1 && line <= lines && std::string_view(end, static_cast<std::size_t>(message.data() + message.size() - end)).starts_with(": "),
                    "a setting's fault names a line of the file");
            continue;
        }
        const auto& texts = std::get<std::vector<std::string>>(merged);
        const auto again = tolvane::parseWebCommandLine(std::vector<std::string_view>(texts.begin(), texts.end()));
        require(std::holds_alternative<tolvane::WebOptions>(again), "settings let through make a command line");
    }
    return 0;
}
