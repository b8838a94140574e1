// The installed game's command: finds the play directory, readies it and runs the game
// there in its own place, so the terminal, the signals and the exit status are the game's.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "common/installed_tree.h"
#include "common/own_location.h"
#include "common/owner_switch.h"
#include "common/play_directory.h"
#include "common/play_directory_set_up.h"
#include "version.h"

namespace {

void showUsage(const std::filesystem::path& classes)
{
    std::cout << "Usage: tolvane [ARGUMENT...]\n"
                 "       tolvane --where | --help | --version\n"
                 "Plays Tolvane, a game of arithmetic word problems, in an 80 x 25 terminal.\n"
                 "\n"
                 "The game plays in the directory $TOLVANE_DIR when it is set and not empty; else,\n"
                 "for a child whose groups have exactly one class in the file\n"
                 "  " << classes.string() << "\n"
                 "(a group's name and its class's directory a line), in that directory; else in\n"
                 "$XDG_DATA_HOME/tolvane, else in ~/.local/share/tolvane. It is made when missing,\n"
                 "and the problem banks and the companion program vendora are copied there when\n"
                 "missing. A class shares one directory, which the teacher sets up with\n"
                 "tolvane-class init --dir DIR --group GROUP. The arguments are handed to\n"
                 "vendora, which runs when a player leaves with ESC at the name prompt.\n"
                 "\n"
                 "  tolvane --where     show the play directory and the rule that chose it\n"
                 "  tolvane --help      show this text\n"
                 "  tolvane --version   show the version\n";
}

// The status comes back as the return value, so main can end with return refuse(...); the message
// leaves standard output free for --where and --help.
int refuse(const std::filesystem::path& path, std::string_view reason)
{
    std::cerr << "tolvane: " << path.string() << ": " << reason << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // An option counts only as the sole argument: tolvane --where extra makes argc 3, so both
    // words go on to the game through execv. The string_view on one side makes each test compare
    // characters and not pointers.
    const bool only = argc == 2;
    if (only && argv[1] == std::string_view("--version")) {
        std::cout << "tolvane " << tolvane::Version << '\n';
        return 0;
    }
    const std::filesystem::path own = tolvane::ownDirectory();
    if (own.empty()) return refuse("/proc/self/exe", "cannot tell where this program is installed");
    // The classes file belongs to the tree this program was installed with.
    const std::filesystem::path classes =
        tolvane::classesFile((own / TOLVANE_PREFIX_FROM_BIN).lexically_normal(), TOLVANE_SYSCONFDIR);
    // Answered only after the program's own place is known, because the text names this
    // installation's classes file; --version above needs no such place.
    if (only && argv[1] == std::string_view("--help")) {
        showUsage(classes);
        return 0;
    }

    const tolvane::PlayDirectoryChoice choice = tolvane::choosePlayDirectory(
        {[](const char* name) -> const char* { return std::getenv(name); }, classes, tolvane::processGroups()});
    // Notices do not stop the start, and they go to standard error so that a script reading
    // --where gets just the directory and the reason.
    for (const std::string& notice : choice.notices) std::cerr << "tolvane: " << notice << '\n';
    if (choice.directory.empty()) return refuse("~/.local/share/tolvane", "no home directory is known; set TOLVANE_DIR");
    // Leaves before switchToOwner and the set-up, so asking where the game plays does not make the
    // directory or copy anything into it.
    if (only && argv[1] == std::string_view("--where")) {
        std::cout << choice.directory.string() << '\n' << choice.reason << '\n';
        return 0;
    }
    // Root plays in another user's directory as that user, so no file there becomes root's.
    const tolvane::OwnerSwitch owner = tolvane::switchToOwner(tolvane::workAsOwnerOf, choice.directory, "tolvane", std::cerr);
    if (owner.outcome == tolvane::OwnerSwitch::Outcome::Refused) return 1;
    const std::filesystem::path& directory = owner.directory;

    const tolvane::PlayDirectorySetUp setUp(directory, own / TOLVANE_SHARE_FROM_BIN);
    // The order matters: make comes before ready, and both before chdir, which needs the directory
    // to exist. Each gives a value only on failure. The working directory set by chdir survives
    // execv, which is how the game comes to run there.
    if (auto failed = setUp.make()) return refuse(failed->path, failed->reason);
    if (auto failed = setUp.ready()) return refuse(failed->path, failed->reason);
    if (::chdir(directory.c_str()) != 0) return refuse(directory, std::strerror(errno));

    const std::filesystem::path game = own / TOLVANE_GAME_FROM_BIN / "tolvane";
    ::execv(game.c_str(), argv);
    // execv returns only when it fails, so reaching this line means the game did not start; on
    // success the process keeps its id and carries on as the game with argv unchanged, argv[0]
    // included.
    return refuse(game, std::strerror(errno));
}
