// The installed game's command: finds the play directory, readies it and runs the game
// there in its own place, so the terminal, the signals and the exit status are the game's.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include "common/own_location.h"
#include "common/play_directory.h"
#include "common/play_directory_set_up.h"
#include "version.h"

namespace {

constexpr std::string_view Usage =
    "Usage: tolvane [ARGUMENT...]\n"
    "Plays Tolvane, a game of arithmetic word problems, in an 80 x 25 terminal.\n"
    "\n"
    "The game plays in the directory $TOLVANE_DIR when it is set and not empty, else in\n"
    "$XDG_DATA_HOME/tolvane, else in ~/.local/share/tolvane; it is made when missing, and\n"
    "the problem banks and the companion program vendora are copied there when missing.\n"
    "A class shares one directory: make it group-writable and setgid for the class's\n"
    "group and set TOLVANE_DIR to it. The arguments are handed to vendora, which runs\n"
    "when a player leaves with ESC at the name prompt.\n"
    "\n"
    "  tolvane --help      show this text\n"
    "  tolvane --version   show the version\n";

int refuse(const std::filesystem::path& path, std::string_view reason)
{
    std::cerr << "tolvane: " << path.string() << ": " << reason << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && argv[1] == std::string_view("--help")) {
        std::cout << Usage;
        return 0;
    }
    if (argc == 2 && argv[1] == std::string_view("--version")) {
        std::cout << "tolvane " << tolvane::Version << '\n';
        return 0;
    }

    const std::filesystem::path own = tolvane::ownDirectory();
    if (own.empty()) return refuse("/proc/self/exe", "cannot tell where this program is installed");
    const std::filesystem::path directory = tolvane::playDirectory();
    if (directory.empty()) return refuse("~/.local/share/tolvane", "no home directory is known; set TOLVANE_DIR");

    const tolvane::PlayDirectorySetUp setUp(directory, own / TOLVANE_SHARE_FROM_BIN);
    if (auto failed = setUp.make()) return refuse(failed->path, failed->reason);
    if (auto failed = setUp.ready()) return refuse(failed->path, failed->reason);
    if (::chdir(directory.c_str()) != 0) return refuse(directory, std::strerror(errno));

    const std::filesystem::path game = own / TOLVANE_GAME_FROM_BIN / "tolvane";
    ::execv(game.c_str(), argv);
    return refuse(game, std::strerror(errno));
}
