#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane {

// Why the play directory could not be made or readied: the path and the system's reason.
struct SetUpFailure {
    std::filesystem::path path;
    std::string reason;
};

// Makes the play directory and readies it for the game: each file the game needs beside
// it (the two banks and the companion program) is copied in from the installed tree when
// it is missing there. A file that is there is never replaced, so a teacher's own bank
// stays; the player files are never touched. The copies are 0644, the companion 0755,
// whatever the umask.
class PlayDirectorySetUp {
public:
    PlayDirectorySetUp(std::filesystem::path directory, std::filesystem::path installed);

    // Makes the directory with its parents when it is missing.
    std::optional<SetUpFailure> make() const;
    // Copies in what is missing.
    std::optional<SetUpFailure> ready() const;

private:
    std::optional<SetUpFailure> copyIn(const std::string& name) const;

    std::filesystem::path directory_;
    std::filesystem::path installed_;
};

}  // namespace tolvane
