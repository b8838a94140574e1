/*
 * Shows and changes the one setting that says whether children may reset the Hall of Fame. Both
 * commands read the settings through an open RecordDirectory and print them with describe. A
 * change then checks the user, builds the new text from the settings it read and replaces the
 * file. Paths come in pairs: directory is the one opened and written, shown is the one that
 * messages name.
 */
#include "class/hall_setting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "base/run_time_error.h"
#include "class/class_tool.h"
#include "common/file_trouble.h"
#include "common/pending_file.h"
#include "records/class_settings.h"
#include "records/record_directory.h"

namespace tolvane {

namespace {

constexpr const char* Unset = "not set: on when the game is played in a terminal, off when tolvane-web serves it";

ClassSettings readSettings(const RecordDirectory& folder, const std::filesystem::path& path)
{
    // A folder that did not open has a negative descriptor and keeps the error number. Because
    // this throws, setHallReset can use the descriptor afterwards without testing it again.
    if (folder.fd() < 0)
        throw FileTrouble("cannot read " + path.string() + ": " + std::strerror(folder.error()));
    return ClassSettings::read(folder.fd());
}

void describe(const ClassSettings& settings, const std::filesystem::path& path, std::ostream& out)
{
    out << "children may reset the Hall of Fame: ";
    if (settings.hallReset())
        out << (*settings.hallReset() ? "on" : "off") << " (" << path.string() << ")\n";
    else
        out << Unset << '\n';
    if (settings.found() == ClassSettings::Found::Ignored)
        out << "the game does not use " << path.string() << ": " << settings.ignoredBecause() << '\n';
}

}  // namespace

ClassToolStatus showHallReset(const std::filesystem::path& directory, const std::filesystem::path& shown,
                              std::ostream& out)
{
    const std::filesystem::path path = shown / ClassSettings::FileName;
    describe(readSettings(RecordDirectory(directory.string()), path), path, out);
    return ClassToolStatus::Done;
}

ClassToolStatus setHallReset(const std::filesystem::path& directory, const std::filesystem::path& shown, bool on,
                             std::ostream& out, std::ostream& err, Trial trial)
{
    const std::filesystem::path path = shown / ClassSettings::FileName;
    const RecordDirectory folder(directory.string());
    const ClassSettings before = readSettings(folder, path);
    struct stat place {};
    // Asks the descriptor that the settings were just read through, so the owner is that of the
    // very same folder.
    if (::fstat(folder.fd(), &place) != 0)
        throw FileTrouble("cannot read " + shown.string() + ": " + std::strerror(errno));
    // Stands before the preview branch, so a preview is refused to the same users as a real
    // change.
    if (::geteuid() != 0 && ::geteuid() != place.st_uid) {
        err << "tolvane-class: the game uses a settings file only of the directory's owner (user " << place.st_uid
            << ") or of root: run hall-reset as that user\n";
        return ClassToolStatus::Refused;
    }
    // The lines of a file the game does not use are nobody's to keep.
    const ClassSettings kept = before.found() == ClassSettings::Found::Used ? before : ClassSettings();
    if (trial == Trial::Preview) {
        out << "before: ";
        describe(before, path, out);
        out << "after: ";
        // Parses the text that would be written, so the preview shows what that text yields
        // without touching the disk.
        describe(ClassSettings::parse(kept.textWithHallReset(on)), path, out);
        return ClassToolStatus::Done;
    }
    try {
        PendingFile file(directory / ClassSettings::FileName, 0644);
        file.write(kept.textWithHallReset(on));
        file.place(PendingFile::Placing::Replace);
    } catch (const RunTimeError& e) {
        throw FileTrouble("cannot write " + path.string() + ": " + e.reason());
    }
    out << "was: ";
    describe(before, path, out);
    out << "now: ";
    // Reads the file again, so the line reports what is now on disk and not merely the value asked
    // for.
    describe(readSettings(folder, path), path, out);
    return ClassToolStatus::Done;
}

}  // namespace tolvane
