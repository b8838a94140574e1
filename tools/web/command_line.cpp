/*
 * Turns the words of the command line, and the settings of a configuration file, into one
 * WebOptions or one message about the first fault. parseWebCommandLine reads the words in order,
 * and withSettings builds a longer list in which the file's settings stand before the command
 * line's own words, for parseWebCommandLine to read in turn. Both hand the server's options to
 * takeServerValue, so a value is judged alike wherever it was written. The command line has to be
 * read alone first, because withSettings counts on its TLS options being both there or both
 * missing.
 */
#include "web/command_line.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cctype>

#include "web/protocol/client_address.h"
#include "web/protocol/request_checks.h"

namespace tolvane {

// The numbers in parentheses are only text: the 8 x and at least 64 of --address-connections
// repeat the sum at the end of parseWebCommandLine, so a change there has to be made here too.
const std::string_view WebUsage =
    "Usage: tolvane-web [--dir DIR | --classes FILE] [OPTION...]\n"
    "       tolvane-web code [--dir DIR | --classes FILE --class NAME] [--state DIR] [--new]\n"
    "       tolvane-web password [--dir DIR | --classes FILE --class NAME] [--state DIR]\n"
    "Each command also takes --config FILE: the settings of a configuration file, one a line\n"
    "(`listen 0.0.0.0:8080`), which the command line's own options override.\n"
    "Serves Tolvane to the browsers of a class: each child plays the real game in a web page.\n"
    "\n"
    "  --dir DIR             serve the class that plays in DIR (without --dir or --classes:\n"
    "                        the directory the installed game plays in)\n"
    "  --classes FILE        serve the classes of FILE, one a line: a name and a directory\n"
    "  --listen ADDR:PORT    where to listen (127.0.0.1:8080)\n"
    "  --base-path /PREFIX   the pages' path behind a reverse proxy\n"
    "  --tls-cert FILE       serve HTTPS with this certificate chain ...\n"
    "  --tls-key FILE        ... and this private key\n"
    "  --state DIR           where the class codes and the teacher's password hashes are kept\n"
    "                        ($XDG_STATE_HOME/tolvane-web, else ~/.local/state/tolvane-web)\n"
    "  --allow-origin URL    accept the game's connection from pages of this origin too\n"
    "                        (a reverse proxy's); may be given several times\n"
    "  --grace SECONDS       how long a game waits for its page to come back (300)\n"
    "  --class-games N       at most N games at once in one class (40)\n"
    "  --max-games N         at most N games at once in all (200)\n"
    "  --session-hours N     a session ends N hours after it began, however used (12)\n"
    "  --address-games N     at most N games at once from one address (6); behind NAT,\n"
    "                        the class's children and a few more (which raises\n"
    "                        --address-connections with it)\n"
    "  --network-sign-ins N  at most N sign-ins at once from one network, an IPv4 /24 or\n"
    "                        an IPv6 /48, then one each 2 s (300)\n"
    "  --address-connections N  at most N connections at once from one address\n"
    "                        (unless given, 8 x --address-games and at least 64)\n"
    "  --max-connections N   at most N connections at once in all (2000)\n"
    "  --request-time SECONDS   how long a TLS handshake or a request may take, and a\n"
    "                        response may stall (15)\n"
    "  --trusted-proxy ADDR  a reverse proxy whose Forwarded or X-Forwarded-For header\n"
    "                        names the client; may be given several times"
    "\n"
    "  code                  show the class code; with --new make a new one\n"
    "  password              set the teacher's password, read from standard input\n"
    "                        (asked for twice on a terminal, as one line from a pipe)\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "SIGHUP reads the classes file and the configuration again; no game ends.\n";

namespace {

// The server's options with a value, besides those that choose the classes and the state.
constexpr std::string_view ServerOptions[] = {
    "--listen",        "--base-path",           "--tls-cert",        "--tls-key",      "--allow-origin",
    "--grace",         "--class-games",         "--max-games",       "--session-hours", "--address-games",
    "--network-sign-ins",    "--address-connections", "--max-connections", "--request-time", "--trusted-proxy"};

// Both readers ask this before takeServerValue, whose last branch takes whatever name is left as a
// number. A new option therefore needs its name in the list and, unless it is a number from 1 to
// 10000, its own branch or range; a number also needs a line that stores it.
bool serverOption(std::string_view option)
{
    for (std::string_view known : ServerOptions)
        if (option == known) return true;
    return false;
}

// from_chars takes no leading blank or plus sign and reports a number too big for int as an error.
// The test of end refuses what is left over: for 40x it stops at the x and the result is nothing.
std::optional<int> wholeNumber(std::string_view text, int least, int most)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

bool parseListen(std::string_view text, WebOptions& options)
{
    std::string_view address;
    std::string_view port;
    // Brackets mark an IPv6 address, whose own colons would hide where the port starts. In
    // [::1]:8080 the ]: is found at 4, so the address is the 3 characters from 1 and the port
    // begins at 6.
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return false;
        address = text.substr(1, close - 1);
        port = text.substr(close + 2);
        in6_addr parsed{};
        if (::inet_pton(AF_INET6, std::string(address).c_str(), &parsed) != 1) return false;
    } else {
        // Without brackets only a dotted IPv4 address passes: inet_pton refuses localhost:8080,
        // and also ::1:8080, whose address part would be ::1.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr parsed{};
        if (::inet_pton(AF_INET, std::string(address).c_str(), &parsed) != 1) return false;
    }
    // Port 0 passes, with which a socket is bound to a free port of the system's choice. The
    // options are written only once both parts are good, so a refused text leaves them as they
    // were.
    const std::optional<int> number = wholeNumber(port, 0, 65535);
    if (!number) return false;
    options.listenAddress = std::string(address);
    options.port = static_cast<unsigned short>(*number);
    return true;
}

// A base path is pasted into pages, cookies and redirects: only plain path characters.
bool wellFormedBasePath(std::string_view path)
{
    if (path.empty()) return true;
    if (path.front() != '/' || path.back() == '/' || path.size() > 200) return false;
    if (path.find("//") != std::string_view::npos) return false;
    std::size_t start = 1;
    // Walks the segments between slashes: for /a/b the start is 1, then 3, then 5, which is past
    // the size of 4 and ends the loop. min turns the npos found for the last segment into the end
    // of the text.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        // Browsers resolve . and .. away before they ask for a page, so a prefix with such a
        // segment would not come back as it was written.
        if (segment == "." || segment == "..") return false;
        start = end + 1;
    }
    for (char c : path) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '-' && c != '_' && c != '.' && c != '~')
            return false;
    }
    return true;
}

// Takes the value of one of the server's options (named with its dashes) into `options`;
// what is wrong with it otherwise, to follow the option's name ("wants ..."), so that the
// command line and the configuration file each name it their own way.
std::optional<std::string> takeServerValue(std::string_view option, std::string_view given, WebOptions& options)
{
    const auto flag = [&](std::string_view name) { return option == name; };
    if (flag("--listen")) {
        if (!parseListen(given, options)) return "wants ADDRESS:PORT, such as 127.0.0.1:8080 or [::1]:8080";
    } else if (flag("--base-path")) {
        if (!wellFormedBasePath(given)) return "wants /PREFIX of letters, digits and - _ . ~, not ending in /";
        options.basePath = std::string(given);
    } else if (flag("--tls-cert")) {
        if (given.empty()) return "needs a value";
        options.tlsCertificate = std::filesystem::path(given);
    } else if (flag("--tls-key")) {
        if (given.empty()) return "needs a value";
        options.tlsKey = std::filesystem::path(given);
    } else if (flag("--allow-origin")) {
        const std::optional<std::string> origin = normalOrigin(given);
        if (!origin) return "wants an origin such as https://school.example";
        options.allowedOrigins.push_back(*origin);
    } else if (flag("--trusted-proxy")) {
        const std::optional<std::string> address = normalAddress(given);
        if (!address || given.find_first_of("[]") != std::string_view::npos ||
            (given.find(':') != std::string_view::npos && given.find('.') != std::string_view::npos))
            return "wants an IPv4 or IPv6 address, such as 127.0.0.1";
        options.trustedProxies.push_back(*address);
    } else {
        // The remaining options are whole numbers, and only --grace may be 0. The range goes into
        // the message too: --session-hours 169 is answered with "wants a whole number from 1 to
        // 168".
        const int least = flag("--grace") ? 0 : 1;
        const int most = flag("--grace")             ? 86400
                         : flag("--request-time")    ? 300
                         : flag("--max-connections") ? 100000
                         : flag("--session-hours")   ? 168
                                                     : 10000;
        const std::optional<int> number = wholeNumber(given, least, most);
        if (!number) return "wants a whole number from " + std::to_string(least) + " to " + std::to_string(most);
        if (flag("--grace")) options.graceSeconds = *number;
        if (flag("--session-hours")) options.sessionHours = *number;
        if (flag("--class-games")) options.classGames = *number;
        if (flag("--max-games")) options.maxGames = *number;
        if (flag("--address-games")) options.addressGames = *number;
        if (flag("--network-sign-ins")) options.networkSignIns = *number;
        if (flag("--address-connections")) options.addressConnections = *number;
        if (flag("--max-connections")) options.maxConnections = *number;
        if (flag("--request-time")) options.requestSeconds = *number;
    }
    return std::nullopt;
}

}  // namespace

std::variant<WebOptions, CommandLineError> parseWebCommandLine(const std::vector<std::string_view>& arguments)
{
    WebOptions options;
    std::size_t next = 0;
    if (arguments.size() == 1 && arguments[0] == "--help") {
        options.command = WebOptions::Command::Help;
        return options;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        options.command = WebOptions::Command::Version;
        return options;
    }
    if (!arguments.empty() && arguments[0] == "code") {
        options.command = WebOptions::Command::Code;
        next = 1;
    } else if (!arguments.empty() && arguments[0] == "password") {
        options.command = WebOptions::Command::Password;
        next = 1;
    }
    const bool serving = options.command == WebOptions::Command::Serve;
    bool connectionsGiven = false;

    for (; next < arguments.size(); ++next) {
        std::string_view option = arguments[next];
        std::optional<std::string_view> inlineValue;
        if (option.starts_with("--")) {
            // Splits at the first equals sign, so --state=/a=b gives the value /a=b. Words without
            // two leading dashes are left whole and end up as unknown options.
            if (const auto equals = option.find('='); equals != std::string_view::npos) {
                inlineValue = option.substr(equals + 1);
                option = option.substr(0, equals);
            }
        }
        const auto flag = [&](std::string_view name) { return option == name; };
        // Moves next on when the value is a word of its own, so it is to be called just once for
        // an option. An inline value may be empty, as in --dir=, which is not the same as none.
        auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) return inlineValue;
            if (next + 1 >= arguments.size()) return std::nullopt;
            return arguments[++next];
        };
        const auto needsValue = [&](std::string_view name) {
            return CommandLineError{std::string(name) + " needs a value"};
        };
        const auto onlyServing = [&](std::string_view name) {
            return CommandLineError{std::string(name) + " is an option of the server, not of " +
                                    std::string(arguments[0])};
        };

        // With an inline value, or outside the code command, --new falls through to the unknown
        // option below.
        if (flag("--new") && options.command == WebOptions::Command::Code && !inlineValue) {
            options.newCode = true;
            continue;
        }
        if (flag("--dir") || flag("--classes") || flag("--class") || flag("--state") || flag("--config")) {
            const std::optional<std::string_view> given = value();
            // An empty value is refused here, while the server's options leave that to
            // takeServerValue, since an empty --base-path is allowed.
            if (!given || given->empty()) return needsValue(option);
            if (flag("--dir")) options.directory = std::filesystem::path(*given);
            if (flag("--classes")) options.classesFile = std::filesystem::path(*given);
            if (flag("--config")) options.configFile = std::filesystem::path(*given);
            if (flag("--state")) options.stateDirectory = std::filesystem::path(*given);
            if (flag("--class")) {
                if (serving) return onlyServing(option);
                options.className = std::string(*given);
            }
            continue;
        }
        if (!serverOption(option)) {
            if (option == "--help" || option == "--version")
                return CommandLineError{std::string(option) + " is given alone"};
            // value has not been called yet, so next still points at the option, and the message
            // shows it as typed with any =VALUE.
            return CommandLineError{"unknown option " + std::string(arguments[next])};
        }
        if (!serving) return onlyServing(option);
        const std::optional<std::string_view> given = value();
        if (!given) return needsValue(option);
        if (const std::optional<std::string> wrong = takeServerValue(option, *given, options))
            return CommandLineError{std::string(option) + " " + *wrong};
        if (flag("--address-connections")) connectionsGiven = true;
    }

    // A child's page holds about seven connections for a while after it loads (the
    // browser's keep-alive ones and the game's), so a class behind one address that is
    // let play together is let load its pages together too.
    if (!connectionsGiven) options.addressConnections = std::max(64, 8 * options.addressGames);
    // Tested after the loop so that the order of the options does not matter. The sum above gives
    // 64 connections for 6 games, as 8 x 6 is only 48, and 240 for 30.
    if (options.directory && options.classesFile) return CommandLineError{"--dir and --classes exclude each other"};
    if (!options.className.empty() && !options.classesFile) return CommandLineError{"--class goes with --classes"};
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        return CommandLineError{"--tls-cert and --tls-key go together"};
    return options;
}

// Puts the file's settings in front as pairs of option and value, then the arguments as they were.
// A setting that the command line also gives is left out whole, so one --allow-origin there
// replaces all the file's origins and does not add to them. The result owns its strings and has to
// outlive any string_views made of it for parseWebCommandLine.
std::variant<std::vector<std::string>, CommandLineError> withSettings(const std::vector<std::string_view>& arguments,
                                                                      const std::vector<ConfigSetting>& settings,
                                                                      const std::string& file)
{
    const bool command = !arguments.empty() && (arguments[0] == "code" || arguments[0] == "password");
    // The names the command line gives itself, as settings name them.
    const auto given = [&](std::string_view name) {
        for (std::size_t at = command ? 1 : 0; at < arguments.size(); ++at) {
            std::string_view option = arguments[at];
            if (!option.starts_with("--")) continue;
            // Takes off the two dashes and any =VALUE: in --grace=60 the sign stands at 7, so 5
            // characters from 2 give grace.
            option = option.substr(2, option.find('=') == std::string_view::npos ? std::string_view::npos
                                                                                  : option.find('=') - 2);
            // dir and classes stand for each other, or a classes line in the file would meet a
            // --dir of the command line and fail as exclusive.
            if (option == name || ((name == "dir" || name == "classes") && (option == "dir" || option == "classes")))
                return true;
        }
        return false;
    };
    // A fault of the file is told by its line and the setting's name as written there.
    const auto wrong = [&](const ConfigSetting& setting, const std::string& why) {
        return CommandLineError{file + ":" + std::to_string(setting.line) + ": " + setting.name + " " + why};
    };
    std::vector<std::string> merged;
    if (command) merged.emplace_back(arguments[0]);
    // The settings taken that need or exclude another (the last of each name counts).
    const ConfigSetting* classesAt = nullptr;
    const ConfigSetting* certificateAt = nullptr;
    const ConfigSetting* keyAt = nullptr;
    for (const ConfigSetting& setting : settings) {
        const std::string option = "--" + setting.name;
        // The three settings that the code and password commands can use; parseWebCommandLine
        // refuses the server's other options there, so those are dropped below for a command.
        const bool where = setting.name == "dir" || setting.name == "classes" || setting.name == "state";
        if (!where && !serverOption(option)) return wrong(setting, "is no setting of the server");
        // Checked even where the command line overrides it or the command needs it not,
        // so a line that would stop the server is found whichever command reads the file.
        WebOptions checked;
        // checked is a fresh scratch for each setting and is thrown away: the value that counts is
        // taken when the merged list is parsed.
        if (!where)
            if (const std::optional<std::string> why = takeServerValue(option, setting.value, checked))
                return wrong(setting, *why);
        if ((command && !where) || given(setting.name)) continue;
        if (setting.name == "dir" || setting.name == "classes") {
            // Only the two different names clash: two dir lines pass, and the later one wins
            // because the parser overwrites the earlier.
            if (classesAt && classesAt->name != setting.name)
                return wrong(setting, "and " + classesAt->name + " (line " + std::to_string(classesAt->line) +
                                          ") exclude each other");
            classesAt = &setting;
        }
        if (setting.name == "tls-cert") certificateAt = &setting;
        if (setting.name == "tls-key") keyAt = &setting;
        // The parser takes the word after such an option as its value whatever it looks like, so a
        // value that starts with dashes is not read as an option.
        merged.push_back(option);
        merged.push_back(setting.value);
    }
    // The command line gives both or neither (it is read alone first), so one alone is the file's.
    if (certificateAt && !keyAt && !given("tls-key")) return wrong(*certificateAt, "needs tls-key too");
    if (keyAt && !certificateAt && !given("tls-cert")) return wrong(*keyAt, "needs tls-cert too");
    // The command word was put first already, so the copy starts after it.
    for (std::size_t at = command ? 1 : 0; at < arguments.size(); ++at) merged.emplace_back(arguments[at]);
    return merged;
}

}  // namespace tolvane
