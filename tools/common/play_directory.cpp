#include "common/play_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tolvane {

namespace {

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
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return {};
}

std::filesystem::path playDirectory(const EnvironmentLookup& environment)
{
    if (std::string_view own = valueOf(environment, "TOLVANE_DIR"); !own.empty())
        return std::filesystem::path(own);
    std::filesystem::path data(valueOf(environment, "XDG_DATA_HOME"));
    if (data.is_absolute())
        return data / "tolvane";
    std::filesystem::path home = homeDirectory(environment);
    if (home.empty())
        return {};
    return home / ".local" / "share" / "tolvane";
}

std::filesystem::path playDirectory()
{
    return playDirectory([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace tolvane
