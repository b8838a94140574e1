/*
 * Checks how the class settings file is judged, read and rewritten. The fixture puts something at
 * the file's name in a scratch directory and reads it back through a directory descriptor, which
 * yields an outcome, a reason and an optional hall-reset value. The text test needs no file: it
 * parses a string, asks for the text with a new value and parses that again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "records/class_settings.h"
#include "records/record_directory.h"
#include "scratch_dir.h"

namespace tolvane {
namespace {

const std::string Name = ClassSettings::FileName;

class ClassSettingsFile : public testing::ScratchDir {
protected:
    ClassSettings read() const
    {
        RecordDirectory here;
        return ClassSettings::read(here.fd());
    }
    static void write(const std::string& text, mode_t mode = 0644)
    {
        writeBytes(Name, text);
        // Set after writing because the umask trims the mode a file is created with: under umask
        // 022 a file made with 0666 would end as 0644, and the case that anyone may write it would
        // not arise.
        std::filesystem::permissions(Name, std::filesystem::perms(mode));
    }
};

// Whatever stands in the file's place, only a file nobody else may change is used.
TEST_F(ClassSettingsFile, IsUsedOnlyWhenNobodyElseCouldHaveWrittenIt)
{
    struct Case {
        const char* what;
        void (*make)();
        ClassSettings::Found found;
        const char* why;
    };
    for (const Case& c : {
             Case{"missing", [] {}, ClassSettings::Found::Missing, ""},
             Case{"a regular file", [] { write("hall-reset off\n"); }, ClassSettings::Found::Used, ""},
             Case{"anyone may write it", [] { write("hall-reset off\n", 0666); }, ClassSettings::Found::Ignored,
                  "anyone may change it"},
             Case{"a symbolic link to a good file",
                  [] {
                      writeBytes("elsewhere", "hall-reset off\n");
                      std::filesystem::create_symlink("elsewhere", Name);
                  },
                  ClassSettings::Found::Ignored, "a symbolic link, not a regular file"},
             Case{"a directory", [] { std::filesystem::create_directory(Name); }, ClassSettings::Found::Ignored,
                  "a directory, not a regular file"},
             Case{"a FIFO, which must not hold the game up", [] { ASSERT_EQ(::mkfifo(Name.c_str(), 0644), 0); },
                  ClassSettings::Found::Ignored, "a FIFO, not a regular file"},
             Case{"too large", [] { write("hall-reset off\n" + std::string(ClassSettings::MostBytes, '#')); },
                  ClassSettings::Found::Ignored, "larger than 4 KiB"},
         }) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, be it a file, link, FIFO or directory; on the first
        // round there is nothing to remove, which is no error.
        std::filesystem::remove_all(Name);
        c.make();
        const ClassSettings settings = read();
        EXPECT_EQ(settings.found(), c.found);
        EXPECT_EQ(settings.ignoredBecause(), c.why);
        // Some of the ignored files say "hall-reset off" too, so an empty value for them shows
        // that their text is not taken over.
        EXPECT_EQ(settings.hallReset(), c.found == ClassSettings::Found::Used ? std::optional(false) : std::nullopt);
    }
}

// A file not readable by the game counts as missing, with the system's reason.
TEST_F(ClassSettingsFile, AFileThatCannotBeReadIsIgnoredWithTheReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    // Mode 0200 keeps others from writing, so the file is passed over for the failed reading and
    // not for who may change it.
    write("hall-reset off\n", 0200);
    const ClassSettings settings = read();
    EXPECT_EQ(settings.found(), ClassSettings::Found::Ignored);
    EXPECT_EQ(settings.ignoredBecause(), "Permission denied");
}

TEST(ClassSettingsText, SetsTheOneLineAndKeepsTheRest)
{
    struct Case {
        std::string before;
        bool on;
        std::string after;
    };
    const std::string header = "# Tolvane's settings for this class (see man 6 tolvane).\n"
                               "# hall-reset: whether children may reset a Hall of Fame (on or off).\n";
    // The third row has two settings lines: the first is rewritten in place, the later one,
    // indented and without a line end, is dropped. In the fourth the unfinished last line gets its
    // line end before the setting is appended. Of these four only the empty text gets the header.
    for (const Case& c : {Case{"", false, header + "hall-reset off\n"},
                          Case{"# ours\nhall-reset on\nfuture 1\n", false, "# ours\nhall-reset off\nfuture 1\n"},
                          Case{"hall-reset off\nx y\n  hall-reset  on", true, "hall-reset on\nx y\n"},
                          Case{"future 1", true, "future 1\nhall-reset on\n"}}) {
        const ClassSettings before = ClassSettings::parse(c.before);
        const std::string after = before.textWithHallReset(c.on);
        EXPECT_EQ(after, c.after) << c.before;
        EXPECT_EQ(ClassSettings::parse(after).hallReset(), c.on);
    }
}

}  // namespace
}  // namespace tolvane
