/*
 * Works out by path arithmetic alone, without touching the disk, where an installed tree keeps its
 * configuration.
 */
#include "common/installed_tree.h"

namespace tolvane {

std::filesystem::path systemConfigDirectory(const std::filesystem::path& prefix,
                                            const std::filesystem::path& sysconfdir)
{
    if (sysconfdir.is_absolute())
        return sysconfdir;
    std::filesystem::path normal = prefix.lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();  // "/usr/" is "/usr"
    if (normal == "/" || normal == "/usr")
        return "/" / sysconfdir;
    // With sysconfdir "etc", "/opt/acme" leaves the rest "acme" and gives /etc/opt/acme. "/opt"
    // itself leaves "." and falls through to /opt/etc; a relative prefix has no path from "/opt",
    // so its rest is empty and it falls through too.
    if (auto part = normal.begin(); part != normal.end() && ++part != normal.end() && *part == "opt") {
        std::filesystem::path rest = normal.lexically_relative("/opt");
        if (!rest.empty() && rest != ".")
            return "/" / sysconfdir / "opt" / rest;
    }
    return normal / sysconfdir;
}

std::filesystem::path classesFile(const std::filesystem::path& prefix, const std::filesystem::path& sysconfdir)
{
    return systemConfigDirectory(prefix, sysconfdir) / "tolvane" / "classes";
}

}  // namespace tolvane
