#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web/state/web_config.h"

namespace tolvane {

// What the command line asks of tolvane-web.
struct WebOptions {
    enum class Command { Serve, Code, Password, Help, Version };
    Command command = Command::Serve;

    // Which classes: one directory, a classes file, or neither (the play directory rule).
    std::optional<std::filesystem::path> directory;
    std::optional<std::filesystem::path> classesFile;
    std::string className;  // code and password: the class of a classes file
    bool newCode = false;    // code --new
    std::optional<std::filesystem::path> stateDirectory;
    std::optional<std::filesystem::path> configFile;  // --config; else the installed tree's, if there

    std::string listenAddress = "127.0.0.1";  // an IPv4 or IPv6 address, without brackets
    unsigned short port = 8080;
    std::string basePath;  // "" or "/PREFIX", never ending in '/'
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsKey;
    std::vector<std::string> allowedOrigins;  // normal origins
    int graceSeconds = 300;
    int classGames = 40;
    int maxGames = 200;
    int sessionHours = 12;  // the longest a session lasts, however used
    int addressGames = 6;          // games at once from one address
    int networkSignIns = 300;      // right codes from one network before they are spaced out
    int addressConnections = 64;   // connections at once from one address; unless given, 8 a game
    int maxConnections = 2000;     // connections at once in all
    int requestSeconds = 15;       // a TLS handshake, a request, a stalled response's part
    std::vector<std::string> trustedProxies;  // normal addresses

    bool tls() const { return !tlsCertificate.empty(); }
};

// A command line that cannot be followed; the message names the cause.
struct CommandLineError {
    std::string message;
};

std::variant<WebOptions, CommandLineError> parseWebCommandLine(const std::vector<std::string_view>& arguments);

// The command line with the configuration file's settings put before its own options,
// each as `--NAME VALUE`, so that the command line wins: a setting it gives too is left
// out (--dir and --classes count as one). The `code` and `password` commands take only
// the settings that say where the classes and the state are; `config`, `class` and
// `new` are no settings. An error names `file`, the line and the setting as the file
// writes it (`web.conf:3: grace wants a whole number from 0 to 86400`); every line is
// checked, those the command line overrides too.
std::variant<std::vector<std::string>, CommandLineError> withSettings(const std::vector<std::string_view>& arguments,
                                                                      const std::vector<ConfigSetting>& settings,
                                                                      const std::string& file);

extern const std::string_view WebUsage;

}  // namespace tolvane
