/*
 * Checks how configuration text becomes settings, and which files are read at all. The table of
 * cases runs parseConfig on texts held in memory and compares either the settings or the end of
 * the error. The fixture below writes real files in a scratch directory and passes them to
 * readConfigFile.
 */
#include "web/state/web_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace tolvane {
namespace {

struct Case {
    const char* what;
    std::string text;
    std::string settings;  // name=value;... as read
    std::string error;     // what the error ends with
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ConfigText : public ::testing::TestWithParam<Case> {};

TEST_P(ConfigText, IsReadAsItsLinesSay)
{
    const Case& c = GetParam();
    const ConfigFileResult read = parseConfig(c.text, "web.conf");
    std::string settings;
    for (const ConfigSetting& setting : read.settings)
        settings += setting.name + "=" + setting.value + "@" + std::to_string(setting.line) + ";";
    EXPECT_EQ(settings, c.settings);
    // Each string ends with the empty string, so a case without an error needs its own exact
    // comparison.
    if (c.error.empty()) {
        EXPECT_EQ(read.error, "");
    } else {
        EXPECT_TRUE(read.error.ends_with(c.error)) << read.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigText,
    ::testing::Values(
        Case{"both forms", "listen 0.0.0.0:8080\nmax-games=5\n  grace \t = 30  \n", "listen=0.0.0.0:8080@1;max-games=5@2;grace=30@3;", ""},
        Case{"comments and blanks", "# the school's\n\n   # indented\r\nstate /var/x\n", "state=/var/x@4;", ""},
        Case{"a value with blanks and = in it", "tls-cert /etc/my certs/a=b.pem", "tls-cert=/etc/my certs/a=b.pem@1;", ""},
        Case{"no last newline, a CR line end", "class-games 3\r", "class-games=3@1;", ""},
        Case{"no value", "listen 1:2\ngrace\n", "", "web.conf:2: grace needs a value"},
        Case{"no value after =", "grace =  ", "", "web.conf:1: grace needs a value"},
        Case{"a name run into its value", "listen:8080", "", "web.conf:1: \"listen\" is followed by neither a blank nor '='"},
        Case{"a capital in the name", "Listen 1", "", "web.conf:1: a line is a name and a value, such as: listen 0.0.0.0:8080"},
        Case{"no name", "= 1", "", "web.conf:1: a line is a name and a value, such as: listen 0.0.0.0:8080"},
        Case{"a control character", std::string("base-path /a\x1b[2J", 15), "", "the value of base-path holds a control character"},
        Case{"a NUL", std::string("grace 3\0", 8), "", "the value of grace holds a control character"}));

class ConfigFile : public testing::ScratchDir {};

TEST_F(ConfigFile, OnlyARegularFileOfBoundedSizeIsRead)
{
    // The unnamed stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(dir() / "web.conf") << "listen 127.0.0.1:9\n";
    ConfigFileResult read = readConfigFile(dir() / "web.conf");
    ASSERT_EQ(read.settings.size(), 1u);
    EXPECT_EQ(read.settings[0].value, "127.0.0.1:9");
    EXPECT_EQ(readConfigFile(dir()).error, (dir()).string() + ": is not a regular file");
    EXPECT_EQ(readConfigFile(dir() / "none").error, (dir() / "none").string() + ": No such file or directory");
    // As text this is one long comment line, so its size alone must cause the refusal.
    std::ofstream(dir() / "big") << std::string(70000, '#');
    EXPECT_NE(readConfigFile(dir() / "big").error.find("larger than a configuration may be"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
