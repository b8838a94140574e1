/*
 * Checks how a classes file decides the play directory, at two levels. The table cases hand text
 * straight to classOfUser and compare the outcome, directory, line and notices; the fixture below
 * puts a real file on the disk and lets choosePlayDirectory weigh it against the environment.
 * Group membership and environment are passed in as functions, so the results don't depend on the
 * account that runs the tests.
 */
#include "common/user_class.h"

#include <sys/stat.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/play_directory.h"
#include "scratch_dir.h"

namespace tolvane {
namespace {

using Outcome = UserClass::Outcome;

// The returned function owns the set, so it stays valid after the argument is gone.
GroupMembership groups(std::set<std::string> names)
{
    return [names = std::move(names)](const std::string& group) { return names.count(group) > 0; };
}

// One row of the table. Where the outcome is not OneClass, directory and line are fillers that are
// not compared.
struct ClassesCase {
    const char* name;
    std::string text;
    Outcome outcome;
    const char* directory;              // with OneClass
    std::size_t line;                   // with OneClass
    std::vector<std::string> notices;   // each as it follows "classes:"
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ClassesCase& c, std::ostream* out) { *out << c.name; }

class ClassesFileLines : public ::testing::TestWithParam<ClassesCase> {};

// The child is in the groups 4a and chess.
TEST_P(ClassesFileLines, GiveTheChildsClassOnlyWhenItIsOne)
{
    const ClassesCase& c = GetParam();
    UserClass found = classOfUser(c.text, "classes", groups({"4a", "chess"}));
    EXPECT_EQ(found.outcome, c.outcome);
    if (c.outcome == Outcome::OneClass) {
        EXPECT_EQ(found.directory, std::filesystem::path(c.directory));
        EXPECT_EQ(found.line, c.line);
    }
    std::vector<std::string> want;
    // A notice about one line begins with its number and gives "classes:1: ...", while one about
    // the whole file begins with a blank and gives "classes: your groups ...".
    for (const std::string& notice : c.notices)
        want.push_back("classes:" + notice);
    // The whole list is compared, so an extra notice or another order fails too; an empty list
    // demands silence.
    EXPECT_EQ(found.notices, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassesFileLines,
    ::testing::Values(
        ClassesCase{"one_class", "4b /srv/4b\n4a /srv/tolvane/class 4a\n", Outcome::OneClass,
                    "/srv/tolvane/class 4a", 2, {}},
        ClassesCase{"comments_blanks_crlf_and_tabs",
                    "\xEF\xBB\xBF# group directory\r\n\r\n   # 4a /srv/no\r\n\t4a\t /srv/4a/ \r\n",
                    Outcome::OneClass, "/srv/4a", 4, {}},
        ClassesCase{"no_group_of_the_childs", "4b /srv/4b\n5a /srv/5a\n", Outcome::NoClass, "", 0, {}},
        ClassesCase{"empty_file", "", Outcome::NoClass, "", 0, {}},
        // Another group's line is not this child's concern, however wrong.
        ClassesCase{"faults_of_others_are_quiet", "4b relative\n5a\n\x01\x02\n4a /srv/4a", Outcome::OneClass,
                    "/srv/4a", 4, {}},
        ClassesCase{"two_groups_one_directory", "chess /srv/4a/\n4a /srv/x/../4a\n", Outcome::OneClass, "/srv/4a",
                    1, {}},
        ClassesCase{"two_classes_choose_none", "4a /srv/4a\n4b /srv/4b\nchess /srv/chess\n",
                    Outcome::SeveralClasses, "", 0,
                    {" your groups have different classes (4a, line 1; chess, line 3), so none is chosen; "
                     "set TOLVANE_DIR in ~/.profile to choose one"}},
        ClassesCase{"a_group_given_twice", "4a /srv/4a\n4a /srv/other\n", Outcome::SeveralClasses, "", 0,
                    {" your groups have different classes (4a, line 1; 4a, line 2), so none is chosen; "
                     "set TOLVANE_DIR in ~/.profile to choose one"}},
        ClassesCase{"relative_directory_left_out", "4a srv/4a\nchess /srv/chess\n", Outcome::OneClass, "/srv/chess",
                    2, {"1: the class directory of the group 4a is not an absolute path: line left out"}},
        ClassesCase{"only_a_relative_directory", "4a ../4a\n", Outcome::NoClass, "", 0,
                    {"1: the class directory of the group 4a is not an absolute path: line left out"}},
        ClassesCase{"no_directory", "4a\n", Outcome::NoClass, "", 0,
                    {"1: the group 4a has no class directory: a line is GROUP DIRECTORY"}},
        ClassesCase{"control_character", "4a /srv/4a\x1b[2J\n", Outcome::NoClass, "", 0,
                    {"1: the class directory of the group 4a holds a control character: line left out"}}));

// The rule as a whole, with a classes file on the disk.
class PlayDirectoryWithClasses : public testing::ScratchDir {
protected:
    // Runs the choice for a child in the group 4a alone, with just the given variables set.
    PlayDirectoryChoice choose(std::map<std::string, std::string> environment)
    {
        // Kept in a member because the lookup hands out pointers into these strings, which must
        // stay valid during the call.
        environment_ = std::move(environment);
        return choosePlayDirectory({[this](const char* name) -> const char* {
                                        auto found = environment_.find(name);
                                        // An unset variable gives null and one set to nothing
                                        // gives "", so the two can be told apart as with getenv.
                                        return found == environment_.end() ? nullptr : found->second.c_str();
                                    },
                                    std::filesystem::current_path() / "classes", groups({"4a"})});
    }
    std::map<std::string, std::string> environment_;
};

TEST_F(PlayDirectoryWithClasses, TheClassComesAfterTolvaneDirAndBeforeTheDataHome)
{
    // The mode is set outright after writing, because the umask could otherwise leave the file
    // writable by its group and have it refused.
    writeBytes("classes", "4a /srv/4a\n");
    ::chmod("classes", 0644);
    PlayDirectoryChoice own = choose({{"TOLVANE_DIR", "/mine"}, {"XDG_DATA_HOME", "/x"}});
    EXPECT_EQ(own.directory, "/mine");
    EXPECT_EQ(own.rule, PlayDirectoryChoice::Rule::OwnDirectory);
    // TOLVANE_DIR set to nothing counts as not set, so the class is next in turn and still comes
    // before XDG_DATA_HOME.
    PlayDirectoryChoice cls = choose({{"TOLVANE_DIR", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}});
    EXPECT_EQ(cls.directory, "/srv/4a");
    EXPECT_EQ(cls.rule, PlayDirectoryChoice::Rule::Class);
    // The reason names the file by its full path and gives the line, so a reader can find the
    // entry that decided.
    EXPECT_EQ(cls.reason, "you are in the group 4a, whose class " +
                              (std::filesystem::current_path() / "classes").string() + " names on line 1");
    EXPECT_TRUE(cls.notices.empty());
}

TEST_F(PlayDirectoryWithClasses, AFileOthersMayChangeIsNotRead)
{
    writeBytes("classes", "4a /srv/4a\n");
    // 0664 lets the group write and 0646 lets everyone else write; either one alone is enough to
    // refuse the file.
    for (mode_t mode : {0664, 0646}) {
        ::chmod("classes", mode);
        PlayDirectoryChoice choice = choose({{"HOME", "/h"}});
        // The choice goes on as if there were no class: with only HOME set, the data home is
        // .local/share below it.
        EXPECT_EQ(choice.directory, "/h/.local/share/tolvane") << std::oct << mode;
        // Stops here on a wrong count, since the next line reads the first notice.
        ASSERT_EQ(choice.notices.size(), 1u);
        EXPECT_NE(choice.notices[0].find("others may change it"), std::string::npos) << choice.notices[0];
    }
}

TEST_F(PlayDirectoryWithClasses, NoFileIsQuiet)
{
    // A missing file is the normal case where no classes are set up, so it is mentioned in the
    // reason but gives no notice.
    PlayDirectoryChoice choice = choose({{"XDG_DATA_HOME", "/x"}});
    EXPECT_EQ(choice.directory, "/x/tolvane");
    EXPECT_TRUE(choice.notices.empty());
    EXPECT_NE(choice.reason.find("there is no "), std::string::npos) << choice.reason;
}

TEST_F(PlayDirectoryWithClasses, ADirectoryInItsPlaceIsNotRead)
{
    // Unlike a missing file, something of the wrong kind under this name does give a notice,
    // though the choice falls back in the same way.
    std::filesystem::create_directory("classes");
    PlayDirectoryChoice choice = choose({{"HOME", "/h"}});
    EXPECT_EQ(choice.directory, "/h/.local/share/tolvane");
    ASSERT_EQ(choice.notices.size(), 1u);
    EXPECT_NE(choice.notices[0].find("not a regular file"), std::string::npos) << choice.notices[0];
}

}  // namespace
}  // namespace tolvane
