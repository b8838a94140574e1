/*
 * Checks that a PendingFile puts a complete file at its target's name or leaves that name as it
 * was. A test constructs one with a path and a mode, may write to it, and may call place, which
 * reports whether the file took the name. The object is then destroyed before the directory is
 * examined, so the checks also see what its destruction leaves behind. They cover existing files
 * and links, the file mode, a file that is never placed, and a missing directory.
 */
#include "common/pending_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/run_time_error.h"
#include "scratch_dir.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class PendingFileTest : public testing::ScratchDir {
protected:
    // Lists every entry in the folder, so comparing with the full expected set also reveals a
    // leftover temporary file.
    static std::set<std::string> namesIn(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
};

// What stands at the target's name before the file is placed.
enum class Before { Nothing, OwnFile, LinkToAnother };

struct PlaceCase {
    const char* what;
    Before before;
    PendingFile::Placing placing;
    bool placed;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.what; }

// ScratchDir already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class PendingFilePlaceTest : public PendingFileTest, public ::testing::WithParamInterface<PlaceCase> {};

// A link at the name is itself replaced or kept: the file it points to is never written.
TEST_P(PendingFilePlaceTest, TheNameGetsTheWholeFileOrKeepsWhatIsThere)
{
    const PlaceCase& c = GetParam();
    fs::create_directory("class");
    writeBytes("another", "another's");
    if (c.before == Before::OwnFile) writeBytes("class/bank.dat", "old");
    // A relative link is resolved from the directory it stands in, so "../another" inside class
    // leads to the file made above.
    if (c.before == Before::LinkToAnother) fs::create_symlink("../another", "class/bank.dat");
    {
        PendingFile file("class/bank.dat", 0640);
        file.write("new ");
        file.write("bank");
        EXPECT_EQ(file.place(c.placing), c.placed);
    }
    EXPECT_EQ(readBytes("another"), "another's");
    EXPECT_EQ(namesIn("class"), std::set<std::string>{"bank.dat"});
    if (c.placed) {
        EXPECT_EQ(readBytes("class/bank.dat"), "new bank");
        // symlink_status looks at the name itself, whereas status would follow a link that was
        // still there and report the file behind it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("class/bank.dat")));
        EXPECT_EQ(fs::status("class/bank.dat").permissions(), fs::perms(0640));
    } else if (c.before == Before::OwnFile) {
        EXPECT_EQ(readBytes("class/bank.dat"), "old");
    } else {
        EXPECT_TRUE(fs::is_symlink("class/bank.dat"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Placings, PendingFilePlaceTest,
    ::testing::Values(PlaceCase{"new name", Before::Nothing, PendingFile::Placing::Replace, true},
                      PlaceCase{"replaces a file", Before::OwnFile, PendingFile::Placing::Replace, true},
                      PlaceCase{"replaces a link", Before::LinkToAnother, PendingFile::Placing::Replace, true},
                      PlaceCase{"never replacing, new", Before::Nothing, PendingFile::Placing::NeverReplace, true},
                      PlaceCase{"keeps a file", Before::OwnFile, PendingFile::Placing::NeverReplace, false},
                      PlaceCase{"keeps a link", Before::LinkToAnother, PendingFile::Placing::NeverReplace,
                                false}));

TEST_F(PendingFileTest, TheModeIsExactWhateverTheUmask)
{
    // This mask would cut 0644 down to 0600 for a newly created file. It belongs to the whole
    // process, so it is put back before the check.
    const mode_t saved = ::umask(077);
    {
        PendingFile file("bank.dat", 0644);
        file.place(PendingFile::Placing::Replace);
    }
    ::umask(saved);
    EXPECT_EQ(fs::status("bank.dat").permissions(), fs::perms(0644));
}

TEST_F(PendingFileTest, AFileNeverPlacedLeavesNothing)
{
    writeBytes("bank.dat", "old");
    {
        PendingFile file("bank.dat", 0644);
        // Leaving the block without calling place must discard what was written and keep the old
        // file.
        file.write("half a bank");
    }
    EXPECT_EQ(namesIn("."), std::set<std::string>{"bank.dat"});
    EXPECT_EQ(readBytes("bank.dat"), "old");
}

TEST_F(PendingFileTest, AMissingDirectoryNamesTheTargetAndTheReason)
{
    try {
        PendingFile file("no/such/bank.dat", 0644);
        // Reached only if the constructor doesn't throw: a missing directory has to be reported
        // there, before any write.
        FAIL() << "made a file in a missing directory";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.code(), ErrorCode::PathNotFound);
        // The error carries the path the caller gave, not the name of a temporary file.
        EXPECT_EQ(e.cause().file, "no/such/bank.dat");
        EXPECT_EQ(e.cause().systemError, ENOENT);
    }
    EXPECT_TRUE(namesIn(".").empty());
}

}  // namespace
}  // namespace tolvane
