/*
 * Checks that readPassword takes one line from a descriptor, drops its line end and leaves the
 * bytes after it unread.
 */
#include "web/state/password_input.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// What readPassword gives for input written to a pipe, and what it leaves unread.
std::pair<std::string, std::string> readFrom(const std::string& input)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // All input is written before anything is read, so it must fit in the pipe's buffer or this
    // call would block. Closing the write end afterwards gives the reader its end of input,
    // without which "no line end" would wait for ever.
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(fds[1]);
    std::string password = readPassword(fds[0]);
    std::string rest;
    char c;
    while (::read(fds[0], &c, 1) == 1)
        rest.push_back(c);
    ::close(fds[0]);
    return {password, rest};
}

TEST(PasswordInputTest, OneLineWithoutItsLineEnd)
{
    struct Case {
        std::string input, password, rest;
    };
    for (const Case& c : std::vector<Case>{{"apple tree\n", "apple tree", ""},
                                           {"apple tree\r\nsecond\n", "apple tree", "second\n"},
                                           {"  blanks kept \n", "  blanks kept ", ""},
                                           {"no line end", "no line end", ""},
                                           {"\nrest", "", "rest"},
                                           {"", "", ""}}) {
        auto [password, rest] = readFrom(c.input);
        EXPECT_EQ(password, c.password) << c.input;
        EXPECT_EQ(rest, c.rest) << c.input;
    }
}

TEST(PasswordInputTest, AnUnreadableDescriptorThrows)
{
    // No open descriptor is -1, so the read fails, which must not look like the empty password
    // that empty input gives.
    EXPECT_THROW(readPassword(-1), std::system_error);
}

}  // namespace
}  // namespace tolvane
