#include "common/play_directory_set_up.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// An installed tree's share directory under installed/, a play directory under play/.
class PlayDirectorySetUpTest : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        fs::create_directory("installed");
        writeBytes("installed/bnlvl34.dat", std::string(3 * 1679, 'a'));
        writeBytes("installed/bnlvl56.dat", std::string(2 * 1679, 'b'));
        writeBytes("installed/vendora", "#!/bin/sh\nexit 0\n");
        fs::permissions("installed/vendora", fs::perms(0755));
    }

    static std::set<std::string> namesIn(const fs::path& dir)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(PlayDirectorySetUpTest, AMissingInstalledFileIsNamedAndLeavesNoHalfCopy)
{
    fs::remove("installed/vendora");
    const PlayDirectorySetUp setUp("play", "installed");
    ASSERT_FALSE(setUp.make());
    auto failed = setUp.ready();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->path, fs::path("installed/vendora"));
    EXPECT_EQ(failed->reason, "No such file or directory");
    // The banks before it are whole; nothing else is there.
    EXPECT_EQ(namesIn("play"), (std::set<std::string>{"bnlvl34.dat", "bnlvl56.dat"}));
    EXPECT_EQ(readBytes("play/bnlvl56.dat"), readBytes("installed/bnlvl56.dat"));
}

// Readies under a file size limit of one record, as a disk that fills up part of the way
// through a bank; the exit status says what was wrong, 0 when nothing was.
[[noreturn]] void readyOnAFullDisk()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1679, 1679};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
    const PlayDirectorySetUp setUp("play", "installed");
    if (setUp.make()) std::_Exit(3);
    auto failed = setUp.ready();
    if (!failed || failed->path != fs::path("play/bnlvl34.dat") || failed->reason != "File too large")
        std::_Exit(4);
    std::_Exit(fs::is_empty("play") ? 0 : 5);
}

// A write that fails, as on a full disk, leaves neither the file nor its temporary copy.
// It runs in a child, since the file size limit is the whole process's.
TEST_F(PlayDirectorySetUpTest, AWriteThatFailsLeavesNoFile)
{
    EXPECT_EXIT(readyOnAFullDisk(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PlayDirectorySetUpTest, WhatIsThereStaysWhateverItIs)
{
    fs::create_directories("play/vendora");  // not even a file: still not replaced
    writeBytes("play/bnlvl34.dat", "own");
    fs::create_symlink("nowhere", "play/bnlvl56.dat");
    const PlayDirectorySetUp setUp("play", "installed");
    ASSERT_FALSE(setUp.make());
    ASSERT_FALSE(setUp.ready());
    EXPECT_EQ(readBytes("play/bnlvl34.dat"), "own");
    EXPECT_TRUE(fs::is_symlink("play/bnlvl56.dat"));
    EXPECT_TRUE(fs::is_directory("play/vendora"));
    EXPECT_EQ(namesIn("play").size(), 3u);
}

}  // namespace
}  // namespace tolvane
