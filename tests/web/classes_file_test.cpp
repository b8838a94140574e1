/*
 * Writes each case's text to a file in a fresh temporary directory, reads it with readClassesFile,
 * and compares either the classes in order or the one error message. A case with an empty `error`
 * is expected to read. A fault leaves no classes at all, even when sound lines came before it.
 */
#include "web/state/classes_file.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

namespace fs = std::filesystem;

struct ClassesCase {
    const char* name;
    std::string text;
    std::vector<ServedClass> classes;  // when it reads
    std::string error;                 // after "FILE", when it does not
};

void PrintTo(const ClassesCase& c, std::ostream* out) { *out << c.name; }

class ClassesFileTest : public ::testing::TestWithParam<ClassesCase> {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X's, so it needs a string that it may change.
        std::string pattern = (fs::temp_directory_path() / "tolvane-classes-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only once mkdtemp has succeeded, so that TearDown removes nothing but a directory
        // made here.
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_P(ClassesFileTest, ReadsTheClassesOrNamesTheFirstFault)
{
    const ClassesCase& c = GetParam();
    fs::path file = dir_ / "classes";
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // read. Binary mode keeps the "\r\n" of one case as it is.
    std::ofstream(file, std::ios::binary) << c.text;
    ClassesFileResult result = readClassesFile(file);
    if (c.error.empty()) {
        EXPECT_EQ(result.error, "");
        // ASSERT, because the loop indexes both lists by the expected size.
        ASSERT_EQ(result.classes.size(), c.classes.size());
        for (std::size_t k = 0; k < c.classes.size(); ++k) {
            EXPECT_EQ(result.classes[k].name, c.classes[k].name);
            EXPECT_EQ(result.classes[k].directory, c.classes[k].directory);
        }
    } else {
        // A fault in a line follows the path as ":2: ...", one of the whole file as ": ...".
        EXPECT_EQ(result.error, file.string() + c.error);
        EXPECT_TRUE(result.classes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ClassesFileTest,
    ::testing::Values(
        ClassesCase{"one", "4b /srv/classes/4b\n", {{"4b", "/srv/classes/4b"}}, ""},
        ClassesCase{"comments blanks and tabs",
                    "# our classes\n\n   \n4b\t/srv/4b\n  # indented comment\n5a   /srv/5a  \r\n",
                    {{"4b", "/srv/4b"}, {"5a", "/srv/5a"}},
                    ""},
        ClassesCase{"blank in the directory", "4b /srv/Class 4 b/\n", {{"4b", "/srv/Class 4 b/"}}, ""},
        ClassesCase{"no line end at the end", "4b /srv/4b", {{"4b", "/srv/4b"}}, ""},
        ClassesCase{"byte order mark", "\xEF\xBB\xBF" "4b /srv/4b\n", {{"4b", "/srv/4b"}}, ""},
        ClassesCase{"utf-8 name", "Ørsted /srv/o\n", {{"Ørsted", "/srv/o"}}, ""},
        ClassesCase{"empty", "", {}, ": names no class"},
        ClassesCase{"comments only", "# nothing yet\n", {}, ": names no class"},
        ClassesCase{"no directory", "4b /srv/4b\n5a\n", {}, ":2: class 5a has no directory: a line is NAME DIRECTORY"},
        ClassesCase{"relative directory", "4b classes/4b\n", {}, ":1: the directory of class 4b is not an absolute path"},
        ClassesCase{"home shorthand", "4b ~/4b\n", {}, ":1: the directory of class 4b is not an absolute path"},
        ClassesCase{"name twice", "4b /srv/a\n\n4b /srv/b\n", {}, ":3: class 4b is already on line 1"},
        ClassesCase{"directory twice", "4b /srv/a\n5a /srv/x/../a/\n", {}, ":2: the directory /srv/a is already class 4b's"},
        ClassesCase{"dot name", ".4b /srv/a\n", {}, ":1: a class name may not begin with '.'"},
        ClassesCase{"slash name", "4/b /srv/a\n", {}, ":1: a class name may not hold '/'"},
        ClassesCase{"control in name", "4\x1b[31m /srv/a\n", {}, ":1: a class name may not hold a control character"},
        ClassesCase{"control in a name alone", "4\x1b[31m\n", {}, ":1: a class name may not hold a control character"},
        ClassesCase{"not utf-8 name", "4\xFF /srv/a\n", {}, ":1: a class name is UTF-8 text"},
        ClassesCase{"control in directory", "4b /srv/\x1b" "a\n", {}, ":1: the directory holds a control character"}));

// TEST_F borrows the fixture for its directory only; there is no parameter here, so GetParam must
// not be called.
TEST_F(ClassesFileTest, AFileThatIsNoClassesFileIsRefused)
{
    EXPECT_EQ(readClassesFile(dir_ / "missing").error, (dir_ / "missing").string() + ": cannot be read: No such file or directory");
    EXPECT_EQ(readClassesFile(dir_).error, dir_.string() + ": cannot be read: Is a directory");
    fs::path big = dir_ / "big";
    // 11 bytes and then 1 MiB of '#' put the file just over the limit. The text itself is one
    // sound class and a comment, which leaves the size as the only fault.
    std::ofstream(big) << "4b /srv/4b\n" << std::string(1 << 20, '#');
    EXPECT_EQ(readClassesFile(big).error, big.string() + ": is larger than a classes file can be (1 MiB)");
}

}  // namespace
}  // namespace tolvane
