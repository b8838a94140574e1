/*
 * Checks which directory playDirectory chooses from the environment. Each case supplies its
 * variables as a map, and the test passes a lookup function in place of the real environment, so
 * the result does not depend on the machine. TOLVANE_DIR is taken as it stands, then an absolute
 * XDG_DATA_HOME with /tolvane added, then HOME with /.local/share/tolvane.
 */
#include "common/play_directory.h"

#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

struct PlayDirectoryCase {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* directory;
};

void PrintTo(const PlayDirectoryCase& c, std::ostream* out) { *out << c.name; }

class PlayDirectoryRule : public ::testing::TestWithParam<PlayDirectoryCase> {};

TEST_P(PlayDirectoryRule, FollowsTheFirstSettingThatIsThere)
{
    const auto& environment = GetParam().environment;
    // Answers like getenv: a null pointer for a variable that is absent, but an empty string for
    // one that is set to nothing, so the rule meets both. The pointer stays valid because the map
    // outlives the call.
    auto lookup = [&](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(playDirectory(lookup), std::filesystem::path(GetParam().directory));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayDirectoryRule,
    ::testing::Values(
        PlayDirectoryCase{"own_directory_first",
                          {{"TOLVANE_DIR", "/srv/class"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}},
                          "/srv/class"},
        PlayDirectoryCase{"own_directory_may_be_relative", {{"TOLVANE_DIR", "class"}}, "class"},
        PlayDirectoryCase{"empty_own_directory_is_not_set",
                          {{"TOLVANE_DIR", ""}, {"XDG_DATA_HOME", "/x"}},
                          "/x/tolvane"},
        PlayDirectoryCase{"data_home_next", {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/tolvane"},
        PlayDirectoryCase{"relative_data_home_is_ignored",
                          {{"XDG_DATA_HOME", "x"}, {"HOME", "/h"}},
                          "/h/.local/share/tolvane"},
        PlayDirectoryCase{"home_last", {{"HOME", "/h"}}, "/h/.local/share/tolvane"}));

}  // namespace
}  // namespace tolvane
