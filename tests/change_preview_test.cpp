// A preview of each of the teacher's changes shows what the change then shows, before
// and after, and refuses what it refuses, yet leaves every file as it was.

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "class/class_changes.h"
#include "class/class_tool.h"
#include "class/hall_setting.h"
#include "records/class_settings.h"
#include "records/player_roster.h"
#include "scratch_dir.h"
#include "support/game_files.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::fameRecord;
using testing::mapWithDone;
using testing::neverWrittenFameRecord;
using testing::rosterRecord;

// The fixture writes a Hall of Fame table for Lower only, so a row that names Upper meets a table
// that does not exist. The lambdas in Cases can use both without a capture because they stand at
// namespace scope.
const Level Lower = Level::all()[0];
const Level Upper = Level::all()[1];

// A change run on a class directory; whether it was made (or would be).
using Change = std::function<bool(const fs::path&, std::ostream&, std::ostream&, Trial)>;

// One row of the table: made is the result expected of the preview and of the real run alike, so
// the two cannot differ in what they refuse.
struct Case {
    const char* name;
    Change change;
    bool made;
};

// googletest finds this by argument-dependent lookup when it prints the parameter; without it the
// output would be a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

bool made(ChangeOutcome outcome)
{
    return outcome == ChangeOutcome::Made;
}

// The records named are the fixture's four: 1 Zoe, 2 Annie, 3 retired, 4 Kofi. So "Annie" clashes
// for record 1, record 3 cannot be retired again, record 9 is past the end, and record 2 is at
// Upper already. In the table ranks 1 to 3 are taken, which leaves rank 7 without a player.
const Case Cases[] = {
    {"rename", [](auto& d, auto& o, auto& e, Trial t) { return made(renameRecord(d, "1", "Zo\u00eb", o, e, {}, t)); },
     true},
    {"rename to a name another record answers to",
     [](auto& d, auto& o, auto& e, Trial t) { return made(renameRecord(d, "1", "Annie", o, e, {}, t)); }, false},
    {"rename to no name", [](auto& d, auto& o, auto& e, Trial t) { return made(renameRecord(d, "1", "", o, e, {}, t)); },
     false},
    {"fresh start", [](auto& d, auto& o, auto& e, Trial t) { return made(resetRecord(d, "1", o, e, {}, t)); }, true},
    {"retire", [](auto& d, auto& o, auto& e, Trial t) { return made(retireRecord(d, "2", o, e, {}, t)); }, true},
    {"retire a retired record",
     [](auto& d, auto& o, auto& e, Trial t) { return made(retireRecord(d, "3", o, e, {}, t)); }, false},
    {"a record past the last",
     [](auto& d, auto& o, auto& e, Trial t) { return made(resetRecord(d, "9", o, e, {}, t)); }, false},
    {"move", [](auto& d, auto& o, auto& e, Trial t) { return made(moveRecord(d, "1", Upper, o, e, {}, t)); }, true},
    {"move to the level it is at",
     [](auto& d, auto& o, auto& e, Trial t) { return made(moveRecord(d, "2", Upper, o, e, {}, t)); }, false},
    {"take out an entry",
     [](auto& d, auto& o, auto& e, Trial t) { return made(removeHallEntry(d, Lower, "2", o, e, {}, t)); }, true},
    {"take out a rank that holds no one",
     [](auto& d, auto& o, auto& e, Trial t) { return made(removeHallEntry(d, Lower, "7", o, e, {}, t)); }, false},
    {"take out of a table that is not there",
     [](auto& d, auto& o, auto& e, Trial t) { return made(removeHallEntry(d, Upper, "1", o, e, {}, t)); }, false},
    {"reset a table",
     [](auto& d, auto& o, auto&, Trial t) {
         // resetHall gets no error stream and its result is not looked at, so the row itself
         // answers true; the comparison of the files is what shows that the reset took place.
         resetHall(d, Lower, o, {}, t);
         return true;
     },
     true},
    {"reset a table that is not there",
     [](auto& d, auto& o, auto&, Trial t) {
         // Here the real run differs from the start by a whole new file, which the preview must
         // not leave behind.
         resetHall(d, Upper, o, {}, t);
         return true;
     },
     true},
    {"let children reset the Hall of Fame",
     [](auto& d, auto& o, auto& e, Trial t) { return setHallReset(d, "class", true, o, e, t) == ClassToolStatus::Done; },
     true},
};

class ChangePreviewTest : public testing::ScratchDir, public ::testing::WithParamInterface<Case> {
protected:
    // The same class twice: one to preview in, one to change.
    void SetUp() override
    {
        // The base goes first, since the relative paths below are taken from the scratch
        // directory, the same one that dir() names in the test.
        ScratchDir::SetUp();
        for (const char* name : {"preview", "made"}) {
            fs::create_directory(name);
            writeBytes(std::string(name) + "/" + PlayerRoster::FileName,
                       rosterRecord("Zoe", mapWithDone({1, 2}), 20, '3') + rosterRecord("Annie", "", 5, '5') +
                           rosterRecord(std::string(PlayerRoster::RetiredName), "", 0, '3') +
                           rosterRecord("Kofi", mapWithDone({3}), 7.5f, '3'));
            std::string hall = fameRecord("Zoe", 20, "2026-12-01") + fameRecord("Kofi", 7.5f, "2026-12-02") +
                               fameRecord("Annie", 5, "2026-12-03");
            for (int rank = 4; rank <= 10; ++rank) hall += neverWrittenFameRecord();
            writeBytes(std::string(name) + "/" + std::string(Lower.hallFile()), hall);
        }
    }

    // Every file of a directory, by name.
    static std::map<std::string, std::string> filesOf(const fs::path& directory)
    {
        // Keyed by name because a directory is listed in no fixed order; a file that is added,
        // removed or altered makes two maps unequal.
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory))
            files[entry.path().filename().string()] = readBytes(entry.path().string());
        return files;
    }
};

TEST_P(ChangePreviewTest, ShowsWhatTheChangeShowsAndWritesNothing)
{
    const Case& c = GetParam();
    // One listing serves both directories, as SetUp gave them the same bytes.
    const auto before = filesOf("preview");
    std::ostringstream previewOut, previewErr, madeOut, madeErr;
    const bool previewed = c.change(dir() / "preview", previewOut, previewErr, Trial::Preview);
    EXPECT_EQ(filesOf("preview"), before);
    const bool changed = c.change(dir() / "made", madeOut, madeErr, Trial::Make);

    EXPECT_EQ(previewed, c.made);
    EXPECT_EQ(changed, c.made);
    EXPECT_EQ(previewErr.str(), madeErr.str());
    // The setting's change says "was" and "now" where its preview says "before" and "after".
    std::string shown = madeOut.str();
    // Searching on from at comes to an end because neither "before: " nor "after: " contains the
    // text it replaces.
    for (auto [from, to] : {std::pair{"was: ", "before: "}, std::pair{"now: ", "after: "}})
        for (std::size_t at = shown.find(from); at != std::string::npos; at = shown.find(from, at))
            shown.replace(at, std::string_view(from).size(), to);
    EXPECT_EQ(previewOut.str(), shown);
    // A change reported as made must alter some file, so a row cannot pass by doing nothing in
    // both runs.
    if (c.made) EXPECT_NE(filesOf("made"), before);
    else EXPECT_EQ(filesOf("made"), before);
}

INSTANTIATE_TEST_SUITE_P(EachChange, ChangePreviewTest, ::testing::ValuesIn(Cases));

}  // namespace
}  // namespace tolvane
