/*
 * Reads the tool's command line against a table of commands and carries the command out.
 * runClassTool finds the command, has parse fill a CommandLine, and checks options and argument
 * count before it touches a directory. init then goes its own way, since its directory need not
 * exist yet. For the other commands the play directory is chosen, the work is switched to its
 * owner, and run hands over to the function that reads or changes the records. Reports pass
 * through writeOut, to the output stream or to a file that takes its name only when whole.
 */
#include "class/class_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "base/run_time_error.h"
#include "class/class_changes.h"
#include "class/class_init.h"
#include "class/hall_setting.h"
#include "class/class_records.h"
#include "class/class_report.h"
#include "class/system_classes.h"
#include "common/pending_file.h"
#include "common/play_directory.h"
#include "records/level.h"
#include "version.h"

namespace tolvane {

namespace {

// Printed for --help before any command is looked up. Its list of commands is written by hand
// apart from the table in commands(), so a new command or option has to be entered in both.
constexpr const char* Overview =
    "Usage: tolvane-class COMMAND [--dir DIR] [OPTIONS] [ARGUMENTS]\n"
    "       tolvane-class COMMAND --help\n"
    "       tolvane-class --version\n"
    "\n"
    "Shows a teacher how the class is doing, and mends a child's record, in the play\n"
    "directory DIR where the game keeps its records. Without --dir: $TOLVANE_DIR, else\n"
    "your class's directory in the system's classes file, else $XDG_DATA_HOME/tolvane,\n"
    "else ~/.local/share/tolvane, as the game's launcher finds it (tolvane --where).\n"
    "\n"
    "Commands:\n"
    "  report [--format text|csv|html] [--output FILE]\n"
    "                       every child's record: level, problems done, score\n"
    "  halls [--format text|csv]\n"
    "                       both Halls of Fame, ranked as the game shows them\n"
    "  rename RECORD NEW-NAME\n"
    "                       a new name for a record, which the child then signs in with\n"
    "  reset RECORD         the child starts over: no problem done, score 0\n"
    "  reset --level 3-4|5-6 --all\n"
    "                       every child of the level starts over, as after a bank is\n"
    "                       built with --renumber\n"
    "  retire RECORD        retires the record, as the game does when all is done\n"
    "  reset-hall 3-4|5-6   resets a level's Hall of Fame, as its screen does\n"
    "  remove-entry 3-4|5-6 RANK\n"
    "                       takes one entry out of a level's Hall of Fame (a rude or\n"
    "                       repeated name); the entries below it move up\n"
    "  move RECORD 3-4|5-6  moves the child to the other level, to start over there\n"
    "  hall-reset [on|off]  shows or sets whether children may reset a Hall of Fame\n"
    "  init --dir DIR --group GROUP [--system]\n"
    "                       sets up DIR as the shared directory of the class GROUP;\n"
    "                       --system (as root) names it in the system's classes file\n"
    "\n"
    "RECORD is the record number that report shows. Reading changes no file. Each\n"
    "change waits for the game's lock, writes only the bytes it changes, in place, and\n"
    "shows the record before and after. A change made while the child plays holds.\n"
    "After a reset the game goes on, and the problem in hand, once answered, counts on\n"
    "top of the fresh record. After a rename, retire or move the record is no longer\n"
    "that game's: the problem in hand is not counted, nothing more is written to the\n"
    "record, and the game ends at the Hall of Fame (with the total the record held)\n"
    "once the child finishes that problem or asks for the next; the child then signs\n"
    "in again, by the new name or at the new level. A file that a game keeps locked\n"
    "for 10 seconds is a file that cannot be written.\n"
    "\n"
    "Exit status: 0 done; 1 refused, with the reason on standard error; 2 a wrong\n"
    "command line, or a file that cannot be read or written.\n";

// One row of the command table. The flags decide which options parse accepts for the command, and
// the same flags shape its usage line, so the two agree. The rows are filled by position: a new
// field belongs at the end, or every row has to change.
struct Command {
    std::string name;
    std::vector<std::string> arguments;  // their names, as the usage line shows them
    bool format = false;                 // takes --format
    // formatOf also goes by this flag: html is accepted only for a command that takes --output.
    bool output = false;                 // takes --output
    // Only shown, in the usage line and in the message for a wrong format. What is really accepted
    // is decided in formatOf, so a new format has to be added there as well.
    std::string formats;                 // the formats --format takes
    std::string help;
    bool wholeLevel = false;  // takes --level LEVEL --all in place of its arguments
    bool setUp = false;       // init: takes --group GROUP, and --dir is needed
    // The argument count may then be one short, so the command's branch in run has to look whether
    // the argument is there before it reads it.
    bool lastOptional = false;  // its last argument may be left out
};

// The table is built at the first call and lives until the program ends, so references and
// iterators into it stay good. That is why runClassTool may keep a reference to the row it found.
const std::vector<Command>& commands()
{
    // The flags after the help text stand in the order wholeLevel, setUp, lastOptional, and those
    // left out are false. So init writes "false, true" to reach setUp, and hall-reset "false,
    // false, true" to reach lastOptional.
    static const std::vector<Command> all = {
        {"report", {}, true, true, "text|csv|html",
         "One row for every whole record of the roster, in record order: the record\n"
         "number, the name as the screen shows it, the level, the problems done of the\n"
         "level's bank, the score and whether the record is playing or retired.\n"
         "\n"
         "  --format text  an aligned table of at most 80 columns, a summary and the date\n"
         "                 and time the report was made (the default)\n"
         "  --format csv   RFC 4180, UTF-8, with the header row\n"
         "                 record,name,level,done,problems,score,status, then rows only:\n"
         "                 no line states the time it was made\n"
         "  --format html  one self-contained page for the screen or paper, with the date\n"
         "                 and time it was made: the class with a progress bar each,\n"
         "                 problems done by topic where a level's source builds its\n"
         "                 bank, and both Halls of Fame\n"
         "  --output FILE  writes the report to FILE instead of standard output\n"},
        {"halls", {}, true, false, "text|csv",
         "Both Halls of Fame, rank by rank as the Hall of Fame screen shows them, the\n"
         "entries that hold a player only.\n"
         "\n"
         "  --format text  a table for each level (the default)\n"
         "  --format csv   RFC 4180, UTF-8, with the header row level,rank,name,score,date\n"},
        {"rename", {"RECORD", "NEW-NAME"}, false, false, "",
         "Gives the record the new name, padded with blanks to 30 characters; the child\n"
         "then signs in with it. Refused for a retired record, and for a name that the\n"
         "game could not keep or find: longer than 30 characters (give the first 30: the\n"
         "sign-in finds the child who types the whole name by them), beginning with five\n"
         "hyphens or a blank, with a character that has no code page 437 glyph or that\n"
         "the screen acts on, or that another record answers to as well. Put -- before a\n"
         "name that begins with a hyphen.\n"},
        {"reset", {"RECORD"}, false, false, "",
         "The child starts over: every problem not done (175 \"X\") and the score 0; the\n"
         "name and level are kept. Refused for a retired record.\n"
         "\n"
         "  --level 3-4|5-6 --all\n"
         "                 every record of the level starts over so, in one change;\n"
         "                 retired records stay as they are. Each record it changes is\n"
         "                 shown before and after. A bank built with --renumber needs it:\n"
         "                 the children's marks stand on other problems, and a mark past\n"
         "                 the new bank's end keeps a child from ever finishing it.\n",
         true},
        {"retire", {"RECORD"}, false, false, "",
         "Retires the record as the game does when a child has done every problem: the\n"
         "name becomes ten hyphens, progress, score and level stay. The game never finds\n"
         "the record again; the same name signs in as a new player.\n"},
        {"reset-hall", {"3-4|5-6"}, false, false, "",
         "Resets the level's Hall of Fame as its screen does: ten reset entries (hyphens,\n"
         "score 0). Records after the tenth are kept.\n"},
        {"remove-entry", {"3-4|5-6", "RANK"}, false, false, "",
         "Takes the entry at RANK (1 to 10, as halls shows it) out of the level's Hall of\n"
         "Fame, for a rude or repeated name: the entries below it move up one rank, and\n"
         "the tenth becomes an empty entry. Refused for a rank that holds no player. The\n"
         "table is shown before and after.\n"},
        {"move", {"RECORD", "3-4|5-6"}, false, false, "",
         "Moves the child to the other level. The progress starts over (175 \"X\"), since\n"
         "the marks belonged to the other level's bank; name and score are kept.\n"},
        {"hall-reset", {"on|off"}, false, false, "",
         "Without an argument, shows whether children may reset a Hall of Fame with F1\n"
         "on its screen, as the class's settings file class.conf says, and why. With on\n"
         "or off, sets it: class.conf is written whole, mode 0644, its other lines kept.\n"
         "Only the directory's owner or root may set it, since the game uses no one\n"
         "else's file. Without the file a game in a terminal lets children reset it and\n"
         "a game tolvane-web serves does not. Running games go by a change from their\n"
         "next wait on the Hall of Fame.\n",
         false, false, true},
        {"init", {}, false, false, "",
         "Sets up DIR as the shared directory of a class whose children are in GROUP: made\n"
         "when missing, owned by you, of that group, mode 3770 (the group may make files\n"
         "there, nobody else may look in, what is made there belongs to the group, and no\n"
         "child can remove or replace a file of another's). The empty roster and both\n"
         "Halls of Fame are made as your files of mode 0660, the problem banks copied in\n"
         "0644 and the companion program 0755, and the settings file class.conf made\n"
         "0644 with hall-reset off, so children may not reset a Hall of Fame (see\n"
         "hall-reset). A file that is there already keeps its\n"
         "bytes; one of yours gets the mode it would have been made with. Each one is\n"
         "named as it is made or kept.\n"
         "\n"
         "  --system  (as root) also adds the line GROUP DIR to the system's classes file,\n"
         "            so that the group's children play in DIR with no setting of their\n"
         "            own (tolvane --where shows it); a group has one class there\n"
         "\n"
         "Without --system, each child sets TOLVANE_DIR to DIR in ~/.profile.\n",
         false, true},
    };
    return all;
}

// Builds the usage line from the table row. For remove-entry it gives "Usage: tolvane-class
// remove-entry [--dir DIR] 3-4|5-6 RANK", for hall-reset it ends in "[on|off]". A command that
// takes a whole level gets a second line for that form.
std::string usageOf(const Command& command)
{
    std::string usage = "Usage: tolvane-class " + command.name + (command.setUp ? " --dir DIR --group GROUP [--system]" : " [--dir DIR]");
    if (command.format)
        usage += " [--format " + command.formats + "]";
    if (command.output)
        usage += " [--output FILE]";
    for (std::size_t k = 0; k < command.arguments.size(); ++k) {
        const bool optional = command.lastOptional && k + 1 == command.arguments.size();
        usage += optional ? " [" + command.arguments[k] + "]" : " " + command.arguments[k];
    }
    if (command.wholeLevel)
        usage += "\n       tolvane-class " + command.name + " [--dir DIR] --level 3-4|5-6 --all";
    return usage + "\n";
}

// command is null as long as no command has been recognised; the hint then leads to the general
// help instead of the command's own. The status is returned so that a caller can print and leave
// in one statement.
ClassToolStatus usageError(const std::string& message, const Command* command, std::ostream& err)
{
    err << "tolvane-class: " << message << '\n';
    if (command)
        err << usageOf(*command) << "Try 'tolvane-class " << command->name << " --help' for more.\n";
    else
        err << "Try 'tolvane-class --help' for more.\n";
    return ClassToolStatus::Usage;
}

// A command line taken apart: options in any place after the command, "--" ends them.
struct CommandLine {
    // An option that was not given differs from one given an empty value: "--dir=" sets dir to an
    // empty string, which runClassTool turns away later. parse also sees by the set value that an
    // option comes twice.
    std::optional<std::string> dir, format, output, level, group;
    std::vector<std::string> arguments;
    bool help = false;
    bool all = false;
    bool system = false;  // init --system
};

// The message of a wrong command line, or none.
std::optional<std::string> parse(const Command& command, const std::vector<std::string>& args, CommandLine& line)
{
    bool optionsEnd = false;
    // Starts at 1, since args[0] is the command's own name. The body moves k on once more when an
    // option takes the next word as its value.
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // An empty word and a lone "-" count as arguments. After "--" every word does, so "rename
        // 3 -- -Kim" passes "-Kim" on as the name, and a second "--" would be an argument too.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            line.arguments.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // The loop goes on after --help, but a mistake that comes earlier on the line has already
        // returned. So "report --help --bad" shows the help, while "report --bad --help" reports
        // the unknown option.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        // For a command without the flag the word falls through to the options below, finds no
        // slot there and is reported as unknown. --all works the same way.
        if (arg == "--system" && command.setUp) {
            line.system = true;
            continue;
        }
        if (arg == "--all" && command.wholeLevel) {
            line.all = true;
            continue;
        }
        // Without "=" find gives npos, and the whole word is the name. "--dir=/srv/class" gives
        // the name "--dir" of 5 characters, and its value begins at index 6.
        std::string name = arg.substr(0, arg.find('='));
        // Points to the field of line that the value goes to; it stays null when the option is
        // unknown or the command does not take it.
        std::optional<std::string>* slot = nullptr;
        if (name == "--dir")
            slot = &line.dir;
        else if (name == "--format" && command.format)
            slot = &line.format;
        else if (name == "--output" && command.output)
            slot = &line.output;
        else if (name == "--level" && command.wholeLevel)
            slot = &line.level;
        else if (name == "--group" && command.setUp)
            slot = &line.group;
        if (!slot)
            return "unknown option '" + name + "' for " + command.name;
        if (*slot)
            return name + " is given twice";
        // A name shorter than the word means the value follows "=" in the same word. Otherwise the
        // next word is the value whatever it looks like, even one that begins with a hyphen.
        if (name.size() < arg.size())
            *slot = arg.substr(name.size() + 1);
        else if (++k < args.size())
            *slot = args[k];
        else
            return name + " needs a value";
    }
    return std::nullopt;
}

// No --format means text, so a command that takes no format passes here too. An empty result
// therefore comes only from a value that was given, and run relies on that when it quotes the
// value in its message.
std::optional<ReportFormat> formatOf(const std::optional<std::string>& text, const Command& command)
{
    if (!text || *text == "text")
        return ReportFormat::Text;
    if (*text == "csv")
        return ReportFormat::Csv;
    if (*text == "html" && command.output)
        return ReportFormat::Html;
    return std::nullopt;
}

// Every outcome other than Made counts as refused. A file that cannot be read or written does not
// come this way but as a FileTrouble, which runClassTool catches.
ClassToolStatus statusOf(ChangeOutcome outcome)
{
    return outcome == ChangeOutcome::Made ? ClassToolStatus::Done : ClassToolStatus::Refused;
}

// Whether a path is one of the files the game or the report reads in the play directory.
bool isRecordFile(const std::filesystem::path& path, const std::filesystem::path& dir)
{
    std::vector<std::string> names = {PlayerRoster::FileName};
    for (Level level : Level::all())
        names.insert(names.end(), {std::string(level.bankFile()), std::string(level.hallFile()),
                                   std::string(level.sourceFile())});
    // equivalent compares the files themselves, not their names, so a link or another spelling of
    // the path is recognised as well. An error counts as no match, so a FILE that does not exist
    // yet passes; the error itself is not looked at.
    std::error_code error;
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return std::filesystem::equivalent(path, dir / name, error);
    });
}

// A stream into a pending file, written a block at a time; a failure to write is
// raised by finish(), since a stream would only note it.
class PendingFileBuffer : public std::streambuf {
public:
    explicit PendingFileBuffer(PendingFile& file) : file_(file) { setp(block_.data(), block_.data() + block_.size()); }

    // To be called after the last write and before the file is placed: the end of the report
    // usually fills only part of a block, and nothing else would write it out, as the destructor
    // does not.
    void finish()
    {
        sync();
        if (failure_)
            throw *failure_;
    }

protected:
    // Called when the block is full. sync empties it first, so the sputc that follows finds room
    // and does not come back here. An eof for c asks only for the emptying.
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    // The exception is caught and kept here, because an output stream would swallow it and set
    // only its bad bit, and the reason for the user's message would be lost.
    int sync() override
    {
        // After the first failure nothing more is written, so the file cannot go on behind a gap,
        // and the first reason is the one that is kept.
        if (!failure_ && pptr() != pbase()) {
            try {
                file_.write(std::string_view(pbase(), std::size_t(pptr() - pbase())));
            } catch (const RunTimeError& e) {
                failure_ = e;
            }
        }
        // The block is marked empty after a failure too: its content is dropped, and -1 tells the
        // stream to stop.
        setp(block_.data(), block_.data() + block_.size());
        return failure_ ? -1 : 0;
    }

private:
    PendingFile& file_;
    // 65536 bytes, the most that goes to the pending file in one write.
    std::array<char, 1 << 16> block_{};
    std::optional<RunTimeError> failure_;
};

// The report is written as it is made, never held whole.
ClassToolStatus writeOut(const std::function<void(std::ostream&)>& report, const std::optional<std::string>& file,
                         const std::filesystem::path& dir, std::ostream& out, std::ostream& err)
{
    if (!file) {
        report(out);
        return ClassToolStatus::Done;
    }
    // Placing the report replaces whatever has that name, so "--output" naming the roster would
    // destroy the children's records. The check comes before a pending file is begun.
    if (isRecordFile(*file, dir)) {
        err << "tolvane-class: " << *file << " is a file of the play directory: no report written\n";
        return ClassToolStatus::Usage;
    }
    // A new file beside FILE takes its name once it is whole: whatever stood there, a
    // symbolic link among them, is replaced and never written through.
    try {
        // The umask can be read only by setting it, so it is set to 0 and put back at once. With
        // 022 the report gets 0666 & ~022 = 0644, the mode a newly made file usually has.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        PendingFile pending(*file, 0666 & ~mask);
        PendingFileBuffer buffer(pending);
        std::ostream to(&buffer);
        report(to);
        // finish comes before place: if a block could not be written it throws here, and what
        // stood at FILE stays as it was.
        buffer.finish();
        pending.place(PendingFile::Placing::Replace);
    } catch (const RunTimeError& e) {
        err << "tolvane-class: cannot write " << *file << ": " << e.reason() << '\n';
        return ClassToolStatus::Usage;
    }
    return ClassToolStatus::Done;
}

// The records a report shows, with the time it is made.
ClassRecords recordsForReport(const std::filesystem::path& dir, const std::filesystem::path& shown,
                              const ClassToolSetting& setting)
{
    ClassRecords records = loadClass(dir, setting.lockWaiting);
    // Only when the directory is reached by another path than the one it is known by; otherwise
    // shownAs stays empty and the report names the directory itself.
    if (shown != dir)
        records.shownAs = shown;
    // Without a clock madeAt stays empty, and the report states no time.
    if (setting.clock)
        records.madeAt = reportTime(setting.clock());
    return records;
}

// What a command line with --level and --all says is wrong, or none: they come
// together and in place of the command's arguments.
std::optional<std::string> wholeLevelMistake(const Command& command, const CommandLine& line)
{
    // Neither option is the common case. For a command without wholeLevel it is the only one,
    // since parse accepts neither option there.
    if (!line.level && !line.all)
        return std::nullopt;
    if (!line.all)
        return "--level needs --all: " + command.name + " --level 3-4|5-6 --all takes every record of the level";
    if (!line.level)
        return "--all needs --level 3-4|5-6";
    // front() needs a command with at least one declared argument. That holds for reset, the one
    // row of the table that takes a whole level.
    if (!line.arguments.empty())
        return command.name + " --level 3-4|5-6 --all takes no " + command.arguments.front();
    return std::nullopt;
}

ClassToolStatus resetWholeLevel(const Command& command, const std::string& levelText,
                                const std::filesystem::path& dir, std::ostream& out, std::ostream& err,
                                const LockWaiting& waiting)
{
    // The level's name is checked before anything is written; a name that is no level's gives an
    // empty result and ends as a wrong command line.
    std::optional<Level> level = Level::ofName(levelText);
    if (!level)
        return usageError("the level is 3-4 or 5-6, not '" + levelText + "'", &command, err);
    resetLevel(dir, *level, out, waiting);
    return ClassToolStatus::Done;
}

// dir reaches the play directory, which shown names.
ClassToolStatus run(const Command& command, const CommandLine& line, const std::filesystem::path& dir,
                    const std::filesystem::path& shown, std::ostream& out, std::ostream& err,
                    const ClassToolSetting& setting)
{
    // runClassTool has checked the number of arguments, so a[0] and a[1] may be read wherever the
    // table declares them. They are absent only for hall-reset without its argument and for a
    // whole level.
    const std::vector<std::string>& a = line.arguments;
    std::optional<ReportFormat> format = formatOf(line.format, command);
    if (!format)
        return usageError("the format is " + command.formats + ", not '" + *line.format + "'", &command, err);
    const LockWaiting& waiting = setting.lockWaiting;
    if (command.name == "report") {
        // Loaded before writeOut begins, so a play directory that cannot be read ends the command
        // before a file for the report is started. The roster's rows are read later, while the
        // report is written.
        const ClassRecords records = recordsForReport(dir, shown, setting);
        return writeOut([&](std::ostream& to) { writeClassReport(records, *format, setting.shareDirectory, to); },
                        line.output, dir, out, err);
    }
    if (command.name == "halls") {
        out << hallsReport({loadHall(dir, Level::all()[0], waiting), loadHall(dir, Level::all()[1], waiting)},
                           *format);
        return ClassToolStatus::Done;
    }
    if (command.name == "rename")
        return statusOf(renameRecord(dir, a[0], a[1], out, err, waiting));
    // Handled ahead of the level commands below, which would take "on" or "off" for a level's
    // name.
    if (command.name == "hall-reset") {
        if (a.empty())
            return showHallReset(dir, shown, out);
        if (a[0] != "on" && a[0] != "off")
            return usageError("hall-reset is on or off, not '" + a[0] + "'", &command, err);
        return setHallReset(dir, shown, a[0] == "on", out, err);
    }
    // Has to come before the branches below: with --all there are no arguments, and a[0] would
    // read past the end of an empty list. line.level is set here, since wholeLevelMistake lets
    // --all through only together with --level.
    if (line.all)
        return resetWholeLevel(command, *line.level, dir, out, err, waiting);
    if (command.name == "reset")
        return statusOf(resetRecord(dir, a[0], out, err, waiting));
    if (command.name == "retire")
        return statusOf(retireRecord(dir, a[0], out, err, waiting));
    // The commands left all name a level, but not in the same place: "move 12 5-6" has it second,
    // "remove-entry 3-4 2" and "reset-hall 3-4" first.
    const std::string& levelText = command.name == "move" ? a[1] : a[0];
    std::optional<Level> level = Level::ofName(levelText);
    if (!level)
        return usageError("the level is 3-4 or 5-6, not '" + levelText + "'", &command, err);
    if (command.name == "move")
        return statusOf(moveRecord(dir, a[0], *level, out, err, waiting));
    if (command.name == "remove-entry")
        return statusOf(removeHallEntry(dir, *level, a[1], out, err, waiting));
    // Whatever was not matched above ends here, which today is reset-hall alone. A command added
    // to the table without a branch of its own would reach this line, or fail on its arguments
    // before it.
    resetHall(dir, *level, out, waiting);
    return ClassToolStatus::Done;
}

}  // namespace

ClassToolStatus runClassTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                             const ClassToolSetting& setting)
{
    if (args.empty())
        return usageError("a command is needed", nullptr, err);
    if (args[0] == "--help" || args[0] == "-h") {
        out << Overview;
        return ClassToolStatus::Done;
    }
    // Only when it stands alone; with anything after it, "--version" is looked up as a command and
    // reported as unknown.
    if (args.size() == 1 && args[0] == "--version") {
        out << "tolvane-class " << Version << '\n';
        return ClassToolStatus::Done;
    }
    // The name has to match in full; shortened names are not recognised.
    auto found = std::find_if(commands().begin(), commands().end(),
                              [&](const Command& command) { return command.name == args[0]; });
    if (found == commands().end())
        return usageError("unknown command '" + args[0] + "'", nullptr, err);
    const Command& command = *found;
    CommandLine line;
    std::optional<std::string> wrong = parse(command, args, line);
    // Looked at before the mistake that parse may have returned, so help already asked for wins
    // over an error later on the line.
    if (line.help) {
        out << usageOf(command) << '\n' << command.help;
        return ClassToolStatus::Done;
    }
    // The first mistake found is the one reported; how --level and --all go together is judged
    // only on a line that parsed.
    if (!wrong)
        wrong = wholeLevelMistake(command, line);
    if (wrong)
        return usageError(*wrong, &command, err);
    // For hall-reset, which declares one argument, both 1 and 0 fit, since 0 + 1 == 1; rename
    // takes exactly two. The check is passed over for --all, where wholeLevelMistake has already
    // made sure that there are no arguments.
    const bool countFits = line.arguments.size() == command.arguments.size() ||
                           (command.lastOptional && line.arguments.size() + 1 == command.arguments.size());
    if (!line.all && !countFits)
        return usageError(command.name + " takes " + (command.lastOptional ? "at most " : "") +
                              std::to_string(command.arguments.size()) +
                              (command.arguments.size() == 1 ? " argument" : " arguments") + ", not " +
                              std::to_string(line.arguments.size()),
                          &command, err);

    // init leaves before the directory is looked for, checked and its owner switched to, because
    // all of that needs a directory that exists.
    if (command.setUp) {
        if (!line.dir || !line.group)
            return usageError("init needs --dir DIR and --group GROUP", &command, err);
        // Refused before anything is made, so a teacher is not left with half of it.
        if (line.system && ::geteuid() != 0) {
            err << "tolvane-class: init --system changes the system's classes file " << setting.classesFile.string()
                << ", which only root may: run it as root\n";
            return ClassToolStatus::Refused;
        }
        // The classes file is only checked here, so that an entry that does not fit is found
        // before the directory is made. The line itself is added last, once initClass is done, so
        // that it does not send children to a directory half set up.
        if (line.system) {
            ClassToolStatus fits =
                addSystemClass(setting.classesFile, *line.group, *line.dir, SystemClassStep::Check, out, err);
            if (fits != ClassToolStatus::Done)
                return fits;
        }
        ClassToolStatus made = initClass(*line.dir, *line.group, setting.shareDirectory, out, err);
        if (made != ClassToolStatus::Done || !line.system)
            return made;
        return addSystemClass(setting.classesFile, *line.group, *line.dir, SystemClassStep::Add, out, err);
    }

    std::filesystem::path dir;
    if (line.dir) {
        dir = *line.dir;
    } else {
        // Asked only without --dir, which goes before every other source. Notices go to the error
        // stream, so that a report on the output stream holds nothing else.
        PlayDirectoryChoice choice = choosePlayDirectory({setting.environment, setting.classesFile, setting.isMember});
        for (const std::string& notice : choice.notices)
            err << "tolvane-class: " << notice << '\n';
        dir = choice.directory;
    }
    // Reached when no source names a directory, and also for "--dir=" with nothing after it.
    if (dir.empty())
        return usageError("no play directory is known: give --dir DIR", &command, err);
    // With an error code the check does not throw: a path that does not exist or cannot be looked
    // at is simply no directory.
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        err << "tolvane-class: " << dir.string() << " is not a directory"
            << (line.dir ? "" : " (give the play directory with --dir DIR)") << '\n';
        return ClassToolStatus::Usage;
    }
    // Root works as the class's owner, so that no file of the class becomes root's.
    const OwnerSwitch owner = switchToOwner(setting.workAsOwner, dir, "tolvane-class", err);
    // Nothing has been read or changed in the play directory yet when the command ends here.
    if (owner.outcome == OwnerSwitch::Outcome::Refused)
        return ClassToolStatus::Usage;
    // FILE goes through the same switch as the directory, before writeOut opens it and compares it
    // with the record files under owner.directory.
    if (line.output)
        line.output = owner.reach(*line.output).string();
    // The one place where a FileTrouble from a reading or changing command ends: it becomes a
    // message and the status Usage. run gets two paths, owner.directory to work in and dir to
    // show.
    try {
        return run(command, line, owner.directory, dir, out, err, setting);
    } catch (const FileTrouble& trouble) {
        err << "tolvane-class: " << trouble.what() << '\n';
        return ClassToolStatus::Usage;
    }
}

}  // namespace tolvane
