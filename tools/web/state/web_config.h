#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// One line of the server's configuration file: an option of its command line, named
// without its two dashes, and its value.
struct ConfigSetting {
    std::string name;
    std::string value;
    std::size_t line = 0;
};

struct ConfigFileResult {
    std::vector<ConfigSetting> settings;
    std::string error;  // "FILE:LINE: why" or "FILE: why"; empty when it was read
};

// The settings of a configuration's text: `name value` or `name=value` a line, blanks
// around either; a blank line or one whose first character past its blanks is `#` says
// nothing. A name is small letters, digits and hyphens; a value is one or more
// characters, none a control character. `where` names the file in the error.
ConfigFileResult parseConfig(std::string_view text, const std::string& where);

// Reads and parses the file: a regular file of 64 KiB at most.
ConfigFileResult readConfigFile(const std::filesystem::path& file);

}  // namespace tolvane
