/*
 * Checks which directory systemConfigDirectory gives for an install prefix and a sysconfdir
 * setting. The cases expect a relative setting to be joined to the prefix, except under /usr, /
 * and /opt, where the result starts at /etc, and an absolute setting to be kept as it is.
 */
#include "common/installed_tree.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

struct ConfigCase {
    const char* name;
    const char* prefix;
    const char* sysconfdir;
    const char* directory;
};

// GoogleTest finds this through the argument's namespace and prints the name; otherwise a failing
// case would be shown as raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class SystemConfigDirectory : public ::testing::TestWithParam<ConfigCase> {};

// As GNUInstallDirs gives CMAKE_INSTALL_FULL_SYSCONFDIR, which the manual pages name.
TEST_P(SystemConfigDirectory, FollowsCMakesRule)
{
    EXPECT_EQ(systemConfigDirectory(GetParam().prefix, GetParam().sysconfdir),
              std::filesystem::path(GetParam().directory));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemConfigDirectory,
    ::testing::Values(ConfigCase{"usr", "/usr", "etc", "/etc"}, ConfigCase{"usr_slash", "/usr/", "etc", "/etc"},
                      ConfigCase{"root", "/", "etc", "/etc"},
                      ConfigCase{"usr_local", "/usr/local", "etc", "/usr/local/etc"},
                      ConfigCase{"opt", "/opt/tolvane", "etc", "/etc/opt/tolvane"},
                      ConfigCase{"staged", "/tmp/stage/usr", "etc", "/tmp/stage/usr/etc"},
                      ConfigCase{"absolute", "/usr/local", "/etc", "/etc"}));

}  // namespace
}  // namespace tolvane
