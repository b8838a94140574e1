/*
 * Checks that class codes and passwords kept in a state directory survive restarts, concurrent
 * writers and damaged or unsuitable files. The fixture gives each of its tests a fresh temporary
 * root, under which ServerState has to build its directory unless the test lays one out by hand.
 * Constructing a second ServerState on the same path stands for a restart or another process, so
 * agreement between two objects must come through the disk. The last test needs no directory and
 * checks only how the default path is derived from environment variables.
 */
#include "web/state/server_state.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class ServerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "tolvane-web-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Neither "parent" nor "state" is created here, so a test that starts with a ServerState
        // also exercises the creation of both levels.
        dir_ = root_ / "parent" / "state";
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal through its argument, so cleanup does
        // not throw on a filesystem error.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Returns the bytes unchanged, whitespace included. A file that cannot be opened gives "", so
    // a check that some text is absent would pass on it too.
    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static mode_t modeOf(const fs::path& path)
    {
        // lstat describes a symbolic link itself instead of its target. The mask drops the file
        // type but keeps the setuid, setgid and sticky bits, so comparing with 0600 rules those
        // out as well.
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }
    void writeState(const std::string& bytes)
    {
        fs::create_directories(dir_);
        // Modes are set explicitly here and on the file, because creation alone would leave them
        // to the umask. With 0700 and 0600 in place, a refusal can be put down to the bytes or to
        // what the test alters afterwards.
        fs::permissions(dir_, fs::perms::owner_all);
        std::ofstream(dir_ / "state", std::ios::binary) << bytes;
        fs::permissions(dir_ / "state", fs::perms::owner_read | fs::perms::owner_write);
    }
    // The message of the StateError a new ServerState raises, or "" when none.
    std::string refusal()
    {
        try {
            ServerState state(dir_);
            return "";
        } catch (const StateError& e) {
            return e.what();
        }
    }

    fs::path root_, dir_;
};

TEST_F(ServerStateTest, ACodeIsKeptAcrossRestartsUntilANewOne)
{
    std::string first, renewed;
    {
        ServerState state(dir_);
        first = state.codeOf("4b").text();
        EXPECT_EQ(state.codeOf("4b").text(), first);
        EXPECT_NE(state.codeOf("5a").text(), first);
    }
    {
        ServerState state(dir_);
        EXPECT_EQ(state.codeOf("4b").text(), first);
        renewed = state.newCode("4b").text();
        EXPECT_NE(renewed, first);
    }
    // Reads the state a third time, to show that the renewed code was stored and not merely
    // returned.
    ServerState state(dir_);
    EXPECT_EQ(state.codeOf("4b").text(), renewed);
}

TEST_F(ServerStateTest, AChangeFromAnotherProcessIsSeenAtOnce)
{
    ServerState server(dir_);
    std::string before = server.codeOf("4b").text();
    ServerState command(dir_);
    std::string after = command.newCode("4b").text();
    command.setPassword("4b", "apple tree");
    // The server object had already returned the old code before the other object replaced it, so
    // an answer remembered in memory would fail here.
    EXPECT_EQ(server.codeOf("4b").text(), after);
    EXPECT_NE(after, before);
    EXPECT_TRUE(server.checkPassword("4b", "apple tree"));
}

TEST_F(ServerStateTest, TwoProcessesChangingAtOnceLoseNothing)
{
    constexpr int Classes = 60;
    { ServerState made(dir_); }
    // The directory exists before the fork, so the two processes compete over changes to the state
    // and not over its creation. Each builds its own ServerState afterwards and shares no object
    // with the other.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ServerState state(dir_);
        // Both loops add 60 distinct names, so the file must end with 120 entries. If one process
        // wrote back a copy read before the other's change, some of them would be gone.
        for (int k = 0; k < Classes; ++k)
            state.codeOf("child" + std::to_string(k));
        ::_exit(0);
    }
    ServerState state(dir_);
    for (int k = 0; k < Classes; ++k)
        state.codeOf("parent" + std::to_string(k));
    int status = 0;
    // The file is read only after the child has ended, since its last entries could otherwise
    // still be on their way.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string bytes = contents(dir_ / "state");
    // The newline and tab anchor the whole name: without the tab, "child1" would also be found in
    // "child10".
    for (const char* who : {"child", "parent"})
        for (int k = 0; k < Classes; ++k)
            EXPECT_NE(bytes.find("\n" + std::string(who) + std::to_string(k) + "\t"), std::string::npos) << who << k;
}

TEST_F(ServerStateTest, PasswordsAreCheckedAndNeverKeptInTheClear)
{
    ServerState state(dir_);
    EXPECT_FALSE(state.hasPassword("4b"));
    EXPECT_FALSE(state.checkPassword("4b", ""));
    EXPECT_FALSE(state.checkPassword("4b", "anything"));

    state.setPassword("4b", "Correct Horse 7");
    EXPECT_TRUE(state.hasPassword("4b"));
    EXPECT_FALSE(state.hasPassword("5a"));
    EXPECT_TRUE(state.checkPassword("4b", "Correct Horse 7"));
    // Near misses: changed case, a trailing space, a shortened password and an empty one. They
    // show that input is neither folded, trimmed nor compared by prefix.
    for (const char* wrong : {"correct horse 7", "Correct Horse 7 ", "Correct Horse", ""})
        EXPECT_FALSE(state.checkPassword("4b", wrong)) << wrong;
    EXPECT_FALSE(state.checkPassword("5a", "Correct Horse 7"));

    EXPECT_THROW(state.setPassword("4b", ""), StateError);
    // A refused change must leave the earlier password working.
    EXPECT_TRUE(state.checkPassword("4b", "Correct Horse 7"));

    state.setPassword("4b", "second");
    EXPECT_FALSE(state.checkPassword("4b", "Correct Horse 7"));
    EXPECT_TRUE(ServerState(dir_).checkPassword("4b", "second"));

    // Every file in the directory is searched, not just "state", so a password left in some other
    // file would be found too.
    for (const fs::directory_entry& file : fs::directory_iterator(dir_)) {
        std::string bytes = contents(file.path());
        EXPECT_EQ(bytes.find("Correct Horse"), std::string::npos) << file.path();
        EXPECT_EQ(bytes.find("second"), std::string::npos) << file.path();
    }
    EXPECT_NE(contents(dir_ / "state").find("\t$argon2id$"), std::string::npos);
}

TEST_F(ServerStateTest, TheDirectoryAndFilesArePrivateWhateverTheUmask)
{
    // A zero umask removes no permission bits, so the private modes checked below must come from
    // ServerState itself. The mask belongs to the whole process and is put back before the checks.
    mode_t mask = ::umask(0);
    {
        ServerState state(dir_);
        state.codeOf("4b");
    }
    ::umask(mask);
    EXPECT_EQ(modeOf(dir_), 0700u);
    EXPECT_EQ(modeOf(dir_.parent_path()), 0700u);
    EXPECT_EQ(modeOf(dir_ / "state"), 0600u);
    EXPECT_EQ(modeOf(dir_ / "lock"), 0600u);
    std::set<std::string> names;
    for (const fs::directory_entry& file : fs::directory_iterator(dir_))
        names.insert(file.path().filename().string());
    // The exact set also shows that no temporary file stays behind after a change.
    EXPECT_EQ(names, (std::set<std::string>{"lock", "state"}));
}

TEST_F(ServerStateTest, UnusableStateIsRefusedInOneLine)
{
    fs::create_directories(root_ / "elsewhere");
    std::ofstream(root_ / "elsewhere" / "state") << "tolvane-web state 1\n";
    const std::string header = "tolvane-web state 1\n";
    // make lays out one unusable state, and reason is a piece of text the resulting message must
    // contain.
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"symlinked state file",
         [&] {
             fs::create_directories(dir_);
             fs::permissions(dir_, fs::perms::owner_all);
             fs::create_symlink(root_ / "elsewhere" / "state", dir_ / "state");
         },
         "symbolic link"},
        {"symlinked lock file",
         [&] {
             writeState(header + "4b\tKQ7M4XPD\t\n");
             // The link's target does not exist, so opening it with creation allowed would make a
             // file in "elsewhere". The check after the loop looks for exactly that.
             fs::create_symlink(root_ / "elsewhere" / "lock", dir_ / "lock");
         },
         "symbolic link"},
        {"directory writable by others",
         [&] {
             fs::create_directories(dir_);
             // Gives mode 0707: the owner has full access, so only the rights of others can be the
             // ground for refusal.
             fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_all);
         },
         "changed by others"},
        {"state readable by the group",
         [&] {
             writeState(header);
             fs::permissions(dir_ / "state", fs::perms::group_read, fs::perm_options::add);
         },
         "read by others"},
        {"not a state", [&] { writeState("hello\n"); }, "first line"},
        {"missing field", [&] { writeState(header + "4b\tKQ7M4XPD\n"); }, "state:2:"},
        {"bad code", [&] { writeState(header + "4b\tKQ7M4XP0\t\n"); }, "not a class code"},
        {"code in small letters", [&] { writeState(header + "4b\tkq7m4xpd\t\n"); }, "not a class code"},
        {"clear password", [&] { writeState(header + "4b\tKQ7M4XPD\thunter2\n"); }, "not an argon2id hash"},
        {"class twice", [&] { writeState(header + "4b\tKQ7M4XPD\t\n4b\tKQ7M4XPC\t\n"); }, "state:3: class 4b"},
        {"bad name", [&] { writeState(header + ".x\tKQ7M4XPD\t\n"); }, "begin with '.'"},
        {"state is a directory",
         [&] {
             fs::create_directories(dir_ / "state");
             // The directory itself is made private, so that the refusal concerns "state" being a
             // directory.
             fs::permissions(dir_, fs::perms::owner_all);
         },
         "not a regular file"},
        {"directory is a file",
         [&] {
             // Only the parent is created, which leaves the name of dir_ free for a regular file.
             fs::create_directories(dir_.parent_path());
             std::ofstream(dir_) << "x";
         },
         "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left but keeps "elsewhere", whose contents are compared
        // after all cases have run.
        fs::remove_all(root_ / "parent");
        c.make();
        // Stays empty if nothing is thrown, and the search for the reason then fails, so a state
        // wrongly accepted is reported as well.
        std::string message;
        try {
            ServerState state(dir_);
            // The lock is first taken on the first change.
            state.newCode("4b");
        } catch (const StateError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    // Nothing was written through a link.
    EXPECT_EQ(contents(root_ / "elsewhere" / "state"), "tolvane-web state 1\n");
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "lock"));
}

TEST_F(ServerStateTest, AClassNameThatIsNoNameIsRefused)
{
    ServerState state(dir_);
    // Tab and newline separate the fields and entries of the state file, so a name holding either
    // could not be read back as one entry. The newline case also requires that the message does
    // not repeat the name raw.
    for (const char* name : {"", "a/b", "..", ".hidden", "tab\there", "line\nbreak"}) {
        try {
            state.codeOf(name);
            ADD_FAILURE() << name;
        } catch (const StateError& e) {
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
    // Spaces, brackets, dots after the start and non-ASCII letters remain allowed.
    EXPECT_NO_THROW(state.codeOf("Class 4b (Mrs. Ørsted)"));
}

TEST(ServerStateDirectoryTest, FollowsTheBaseDirectoryRule)
{
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        fs::path expected;
    };
    // An XDG_STATE_HOME that is relative, empty or unset falls back to .local/state under HOME;
    // only the absolute path is used directly.
    std::vector<Case> cases = {
        {{{"XDG_STATE_HOME", "/srv/state"}, {"HOME", "/home/t"}}, "/srv/state/tolvane-web"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/t"}}, "/home/t/.local/state/tolvane-web"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/t"}}, "/home/t/.local/state/tolvane-web"},
        {{{"HOME", "/home/t"}}, "/home/t/.local/state/tolvane-web"},
    };
    for (const Case& c : cases) {
        // Answers as getenv does, with null for an unset variable, which keeps unset distinct from
        // empty. The returned pointer stays valid because c refers to the entry in cases, not to a
        // copy.
        auto lookup = [&](const char* name) -> const char* {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(ServerState::defaultDirectory(lookup), c.expected);
    }
}

}  // namespace
}  // namespace tolvane
