/*
 * Checks how a process started by root takes on the identity of a directory's owner, and that it
 * either does so completely or changes nothing. One test asks identityOf for the ids and groups
 * that belong to a user number. The other builds a directory for each case, forks, and calls
 * workAsOwnerOf in the child, because a completed switch cannot be undone and would spoil the
 * tests that follow. The child gathers its findings as text and sends them through a pipe; the
 * parent, still root, then looks at what was left on disk.
 */
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/owner_switch.h"
#include "scratch_dir.h"

namespace tolvane {
namespace {

// A number that neither the password nor the group database knows.
uid_t unknownNumber()
{
    // An arbitrary start that is counted up until both databases miss, since the number serves as
    // a user id and as a group id.
    uid_t number = 61184;
    while (::getpwuid(number) != nullptr || ::getgrgid(gid_t(number)) != nullptr)
        ++number;
    return number;
}

TEST(OwnerIdentityTest, AUserTakesItsOwnGroupsANumberWithoutOneTheDirectorysGroup)
{
    const uid_t nobody = unknownNumber();
    // With no user entry to give a group, the second argument, the directory's group, becomes both
    // the main group and the whole list of groups.
    OwnerIdentity unknown = identityOf(nobody, 4242);
    EXPECT_EQ(unknown.uid, nobody);
    EXPECT_FALSE(unknown.name);
    EXPECT_EQ(unknown.gid, 4242u);
    EXPECT_EQ(unknown.groups, std::vector<gid_t>{4242});

    // root's own group, never the directory's, and no less than its groups in the database.
    OwnerIdentity root = identityOf(0, 4242);
    ASSERT_TRUE(root.name);
    EXPECT_EQ(*root.name, "root");
    EXPECT_EQ(root.gid, 0u);
    EXPECT_NE(std::find(root.groups.begin(), root.groups.end(), 0u), root.groups.end());
    EXPECT_EQ(std::find(root.groups.begin(), root.groups.end(), 4242u), root.groups.end());
}

// Runs the check in a child process, whose ids it may change for good; what failed
// comes back as text.
std::string inChild(const std::function<std::string()>& check)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The check must report through its return value: a GoogleTest failure recorded in the
        // child would stay in the child's memory.
        const std::string failures = check();
        // Leaving with _exit skips the exit handlers and static destructors copied from the
        // parent, which would otherwise run a second time.
        ssize_t written = ::write(pipeEnds[1], failures.data(), failures.size());
        ::_exit(written == ssize_t(failures.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    // The parent closed its own write end first, or this loop would never see the end of the pipe.
    // It reads before waiting, because a child blocked on a full pipe could not exit.
    std::string failures;
    char block[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], block, sizeof block)) > 0;)
        failures.append(block, std::size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures += " the child ended with status " + std::to_string(status);
    return failures;
}

// Takes the rights to set ids away from the process, as a container or a service may.
bool dropIdRights()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the capability interface passes 64 bits as two elements of 32, so the array
    // needs two. The current sets are fetched first so that the other rights stay as they were.
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int right : {CAP_SETUID, CAP_SETGID}) {
        // The element is the number divided by 32 and the bit is the remainder. Clearing the
        // permitted set as well keeps the process from raising the right again.
        data[right / 32].effective &= ~(1u << (right % 32));
        data[right / 32].permitted &= ~(1u << (right % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

struct SwitchCase {
    std::string name;
    std::string directory;        // under the scratch directory
    bool relative = false;        // given relative to the working directory, the scratch one
    bool another = false;         // owned by a number with no user
    bool hidden = false;          // behind a parent only root may search, reached through a link
    bool withoutRights = false;   // the process may not set ids
    OwnerSwitch::Outcome outcome;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class OwnerSwitchTest : public testing::ScratchDir, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(OwnerSwitchTest, BecomesTheOwnerForGoodOrTouchesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root changes its ids";
    const SwitchCase& c = GetParam();
    const uid_t owner = unknownNumber();
    // The new owner has to be able to pass through the scratch directory itself; in the hidden
    // cases the barrier should be "private" alone.
    ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);
    const std::filesystem::path target = c.hidden ? dir() / "private" / "class" : dir() / "class";
    std::filesystem::create_directories(target);
    if (c.hidden) {
        ASSERT_EQ(::chmod((dir() / "private").c_str(), 0700), 0);
        // The link's target is relative to the directory that holds the link, so it leads to
        // private/class whatever the working directory is.
        std::filesystem::create_directory_symlink("private/class", dir() / "served");
    }
    if (c.another) {
        ASSERT_EQ(::chown(target.c_str(), owner, gid_t(owner)), 0);
    }
    const std::filesystem::path given = c.relative ? std::filesystem::path(c.directory) : dir() / c.directory;

    const std::string failures = inChild([&] {
        std::string failed;
        // Collects failures instead of stopping, so one run of the child reports every condition
        // that did not hold.
        auto expect = [&](bool holds, const std::string& what) {
            if (!holds)
                failed += " " + what + ";";
        };
        if (c.withoutRights)
            expect(dropIdRights(), "the rights could not be dropped");
        const OwnerSwitch done = workAsOwnerOf(given);
        expect(done.outcome == c.outcome, "outcome " + std::to_string(int(done.outcome)) + ": " + done.message);
        // The saved id counts too: if it stayed 0, the process could make itself root again.
        uid_t r = 0, e = 0, s = 0;
        ::getresuid(&r, &e, &s);
        // The first call, with size 0, returns the number of groups, and the second fills the list
        // and gives the number really stored.
        std::vector<gid_t> groups(std::size_t(::getgroups(0, nullptr)));
        groups.resize(std::size_t(::getgroups(int(groups.size()), groups.data())));
        const std::filesystem::path here = std::filesystem::current_path();
        if (done.outcome != OwnerSwitch::Outcome::Switched) {
            expect(r == 0 && e == 0 && s == 0, "the ids changed");
            expect(here == dir(), "the working directory changed");
            expect(done.directory == given, "the directory is " + done.directory.string());
            // An empty message goes with Kept and with no other unswitched outcome, so a refusal
            // has to say something.
            expect((done.outcome == OwnerSwitch::Outcome::Kept) == done.message.empty(), "message: " + done.message);
            return failed;
        }
        expect(r == owner && e == owner && s == owner, "the user ids are not the owner's");
        expect(::getgid() == gid_t(owner) && ::getegid() == gid_t(owner), "the group is not the directory's");
        expect(groups == std::vector<gid_t>{gid_t(owner)}, "the groups are not the directory's alone");
        // Tried after the ids were recorded, since a success here would change them.
        expect(::setuid(0) != 0 && ::setgid(0) != 0, "root's ids came back");
        expect(done.message.find("working as uid " + std::to_string(owner) + " (no user of that number") == 0,
               "message: " + done.message);
        // What the tool makes through the directory it is given back is the owner's, in the class.
        const std::filesystem::path made = done.directory / "bnlvl34.scr";
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        expect(fd >= 0, "nothing could be made in " + done.directory.string());
        ::close(fd);
        if (c.hidden) {
            // The new owner cannot pass root's parent directory, so the process has to stand
            // inside the target and name it ".". startedIn keeps the old working directory, and
            // reach resolves relative paths against it, while "/r" stays as it is.
            expect(done.directory == "." && done.startedIn == dir(), "not from inside: " + done.directory.string());
            expect(done.reach("report.csv") == dir() / "report.csv" && done.reach("/r") == "/r",
                   "a relative path is not taken from where the tool started");
        } else {
            expect(done.directory == given && here == dir() && !done.startedIn, "moved in, reachable as it was");
            expect(done.reach("report.csv") == "report.csv", "a path given is changed");
        }
        return failed;
    });
    EXPECT_EQ(failures, "");
    // What the switched child made through the directory it was given back is the
    // owner's, in the class; nothing is made where the switch was refused.
    struct stat status {};
    // Looked up through target by the parent, which is still root and can search "private" when
    // the owner cannot.
    if (c.outcome == OwnerSwitch::Outcome::Switched)
        EXPECT_TRUE(::stat((target / "bnlvl34.scr").c_str(), &status) == 0 && status.st_uid == owner);
    else
        EXPECT_TRUE(std::filesystem::is_empty(target));
}

// In "Missing" the directory "class" is made and given away, but the path handed over is "none",
// so there is no owner to become and the ids are kept. "AnothersRelative" also shows that the path
// comes back as written, with its "..".
INSTANTIATE_TEST_SUITE_P(
    Directories, OwnerSwitchTest,
    ::testing::Values(
        SwitchCase{"RootsOwn", "class", false, false, false, false, OwnerSwitch::Outcome::Kept},
        SwitchCase{"Missing", "none", false, true, false, false, OwnerSwitch::Outcome::Kept},
        SwitchCase{"Anothers", "class", false, true, false, false, OwnerSwitch::Outcome::Switched},
        SwitchCase{"AnothersRelative", "class/../class", true, true, false, false, OwnerSwitch::Outcome::Switched},
        SwitchCase{"BehindRootsParent", "served", false, true, true, false, OwnerSwitch::Outcome::Switched},
        SwitchCase{"HiddenRelative", "served", true, true, true, false, OwnerSwitch::Outcome::Switched},
        SwitchCase{"WithoutTheRights", "class", false, true, false, true, OwnerSwitch::Outcome::Refused}));

}  // namespace
}  // namespace tolvane
