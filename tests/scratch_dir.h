/*
 * Moves the process into a newly made directory before a test, then back out and deletes that
 * directory with its contents. The static helpers write, read and measure files by names relative
 * to the current directory, so a test and the code it runs meet the same files.
 */
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace tolvane::testing {

// Each test runs in a fresh temporary directory, since the stores use bare file names.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(home_, 0);
        // mkdtemp replaces the six X in place, so pattern holds the directory's real name
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }

    void TearDown() override
    {
        // home_ is still -1 if the open in SetUp failed, and then there is nowhere to go back to.
        if (home_ >= 0) {
            EXPECT_EQ(::fchdir(home_), 0);
            ::close(home_);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    static void writeBytes(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    static std::string readBytes(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static long long sizeOf(const std::string& name)
    {
        std::error_code error;
        auto size = std::filesystem::file_size(name, error);
        // -1 tells a missing file from an empty one, which gives 0.
        return error ? -1 : static_cast<long long>(size);
    }

    const std::filesystem::path& dir() const { return dir_; }

private:
    int home_ = -1;
    std::filesystem::path dir_;
};

}  // namespace tolvane::testing
