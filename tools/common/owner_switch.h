#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Who a tool run by root becomes to work in a directory of another user's: that
// user's ids and groups, or, for a number with no user (a service's dynamic user while
// the service is stopped), that number with the directory's group alone.
struct OwnerIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::optional<std::string> name;  // none when the password database has no such user
};

// The owner's identity as the password and group databases give it.
OwnerIdentity identityOf(uid_t owner, gid_t directoryGroup);

// What became of the tool's identity before it touched the directory.
struct OwnerSwitch {
    enum class Outcome {
        Kept,      // not root, or root's own directory: nothing changed
        Switched,  // now the owner for good
        Refused,   // the directory cannot be opened as it is, or the switch failed: touch nothing
    };
    Outcome outcome = Outcome::Kept;
    // The line for standard error, after the program's name: empty when kept.
    std::string message;
    // How the directory is reached from now on: the path as given, or "." when the
    // owner cannot pass through that path (a parent only root may search) and the
    // working directory has become the directory itself.
    std::filesystem::path directory;
    // The working directory the tool started in, when it has left it for the directory.
    std::optional<std::filesystem::path> startedIn;

    // How another path given on the command line is reached from now on.
    std::filesystem::path reach(const std::filesystem::path& given) const;
};

// Run by root on a directory that another user owns, becomes that user (groups,
// then group, then user, checked to hold) before any file in it is opened, so that
// nothing the tool makes there is root's. Decided by the directory as opened, so a
// symbolic link or a relative path counts as what it leads to. A directory that
// cannot be opened is kept: the tool itself then says what is wrong with it.
OwnerSwitch workAsOwnerOf(const std::filesystem::path& directory);

// How a tool comes to work in a directory; the tests give none and work as they are.
using OwnerSwitching = std::function<OwnerSwitch(const std::filesystem::path& directory)>;

// The switch, when there is one, with its line written on err after "program: ".
OwnerSwitch switchToOwner(const OwnerSwitching& switching, const std::filesystem::path& directory,
                          std::string_view program, std::ostream& err);

}  // namespace tolvane
