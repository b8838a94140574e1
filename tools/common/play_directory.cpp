/*
 * Chooses the play directory by trying the settings in turn and returning at the first that gives
 * one, together with the rule and a reason in words. When the classes file gives no class, the
 * cause is kept and added to the reason of whichever later rule applies. The notices from that
 * file travel with the choice in either case.
 */
#include "common/play_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace tolvane {

namespace {

// Unset and empty both come back as an empty view, so callers need only one test.
std::string_view valueOf(const EnvironmentLookup& environment, const char* name)
{
    const char* value = environment(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::filesystem::path homeDirectory(const EnvironmentLookup& environment)
{
    std::string_view home = valueOf(environment, "HOME");
    if (!home.empty())
        return std::filesystem::path(home);
    // getpwuid hands out storage that a later call may overwrite, so the directory is copied into
    // a path at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return {};
}

PlayDirectoryChoice choosePlayDirectory(const PlaySetting& setting)
{
    using Rule = PlayDirectoryChoice::Rule;
    PlayDirectoryChoice choice;
    if (std::string_view own = valueOf(setting.environment, "TOLVANE_DIR"); !own.empty()) {
        choice.directory = std::filesystem::path(own);
        choice.rule = Rule::OwnDirectory;
        choice.reason = "TOLVANE_DIR is set";
        return choice;
    }
    // Why the classes file chose none, for the reason of the rule that follows it.
    std::string noClass;
    if (!setting.classesFile.empty()) {
        const std::string file = setting.classesFile.string();
        UserClass found = readClassOfUser(setting.classesFile, setting.isMember);
        // Taken before the outcome is looked at, so the notices are kept even when a later rule
        // makes the choice.
        choice.notices = std::move(found.notices);
        // Only OneClass returns here; the other outcomes just set the cause and let the rules
        // below decide.
        switch (found.outcome) {
        case UserClass::Outcome::OneClass:
            choice.directory = found.directory;
            choice.rule = Rule::Class;
            choice.reason = "you are in the group " + found.group + ", whose class " + file + " names on line " +
                            std::to_string(found.line);
            return choice;
        case UserClass::Outcome::NoFile: noClass = "there is no " + file; break;
        case UserClass::Outcome::Unusable: noClass = file + " is not read"; break;
        case UserClass::Outcome::NoClass: noClass = "none of your groups has a class in " + file; break;
        case UserClass::Outcome::SeveralClasses: noClass = "your groups have several classes in " + file; break;
        }
    }
    // The result reads, for example, "XDG_DATA_HOME is set and TOLVANE_DIR is not, and there is no
    // /etc/tolvane/classes". Without a classes file the rule stands alone.
    auto because = [&](std::string rule) { return noClass.empty() ? rule : rule + ", and " + noClass; };
    std::filesystem::path data(valueOf(setting.environment, "XDG_DATA_HOME"));
    // An unset or empty variable makes an empty path, which is not absolute, so this one test
    // covers those cases and relative paths.
    if (data.is_absolute()) {
        choice.directory = data / "tolvane";
        choice.rule = Rule::DataHome;
        choice.reason = because("XDG_DATA_HOME is set and TOLVANE_DIR is not");
        return choice;
    }
    std::filesystem::path home = homeDirectory(setting.environment);
    // The rule stays None and the directory empty, which callers must check before using the path.
    if (home.empty()) {
        choice.reason = because("TOLVANE_DIR is not set and no home directory is known");
        return choice;
    }
    choice.directory = home / ".local" / "share" / "tolvane";
    choice.rule = Rule::Home;
    choice.reason = because("your own directory, as TOLVANE_DIR and XDG_DATA_HOME are not set");
    return choice;
}

std::filesystem::path playDirectory(const EnvironmentLookup& environment)
{
    // Only the environment is given: the empty classesFile skips the class rule, so the empty
    // isMember is not called.
    return choosePlayDirectory({environment}).directory;
}

}  // namespace tolvane
