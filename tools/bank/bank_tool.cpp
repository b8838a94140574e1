/*
 * Carries out the check, build, show and dump commands on problem sources and bank files.
 * runBankTool sorts the arguments into options and operands, hands them to one command and returns
 * that command's status. Faults in the content come back as Faults, while a FileTrouble thrown on
 * the way is caught in runBankTool alone and becomes Usage. Build depends most on order: it
 * settles whose rights it works with, checks the source, compares it with the bank already there,
 * and writes only after that.
 */
#include "bank/bank_tool.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include "bank/bank_comparison.h"
#include "bank/bank_dumper.h"
#include "bank/bank_inspector.h"
#include "bank/bank_writer.h"
#include "bank/marked_players.h"
#include "base/run_time_error.h"
#include "common/file_trouble.h"
#include "common/owner_switch.h"
#include "common/play_directory.h"
#include "console/code_page.h"
#include "sources/source_file.h"
#include "sources/bank_image.h"
#include "sources/source_checker.h"
#include "sources/text_trim.h"
#include "version.h"

namespace tolvane {

namespace {

constexpr const char* Usage =
    "Usage: tolvane-bank check SOURCE\n"
    "       tolvane-bank build [--renumber] SOURCE BANK\n"
    "       tolvane-bank show BANK [N]\n"
    "       tolvane-bank dump BANK\n"
    "       tolvane-bank --help | --version\n";

// Printed after Usage when help is asked for. Its exit statuses must stay in step with the
// commands: a file that cannot be read ends as Usage, the same status as a wrong command line.
constexpr const char* Help =
    "Makes and reads the problem banks of Tolvane.\n"
    "\n"
    "  check SOURCE       report every fault of a problem source (see tolvane-bank(1)),\n"
    "                     then the number of problems and the count per topic\n"
    "  build SOURCE BANK  write the bank file of a source without faults; a source with\n"
    "                     faults writes nothing and leaves BANK as it was. When BANK\n"
    "                     exists, each of its problems must keep its place (mended text\n"
    "                     and problems added at the end are fine), because children's\n"
    "                     marks follow positions: it names the first five that would\n"
    "                     move or go and counts them all. --renumber builds even so, then\n"
    "                     names the children of the level who have done marks and the\n"
    "                     tolvane-class command that starts them over\n"
    "  show BANK [N]      print problem N of a bank file, or all of them, as the 21 lines\n"
    "                     and the answer, marking what a player could never see or type\n"
    "  dump BANK          write a bank file back as source on standard output, which\n"
    "                     build turns into the same bytes; a problem for which it could\n"
    "                     not is written as near as the source allows and is named on\n"
    "                     standard error\n"
    "\n"
    "Exit status: 0 all well; 1 the source or bank has faults (check, build), problems\n"
    "would move or go (build), or marks (show, dump); 2 a wrong command line, or a file\n"
    "that cannot be read or written.\n";

std::string readSource(const std::string& path)
{
    return readSourceFile(path);
}

// Turns both kinds of reading failure into FileTrouble, the one type runBankTool catches, with the
// path in the message.
BankImage readBank(const std::string& path)
{
    try {
        return readBankFile(path);
    } catch (const std::system_error& e) {
        throw FileTrouble{"cannot read " + path + ": " + e.code().message()};
    } catch (const RunTimeError& e) {
        throw FileTrouble{"cannot read " + path + ": " + e.reason()};
    }
}

void reportDiagnostics(const CheckedSource& checked, const std::string& path, std::ostream& err)
{
    for (const Diagnostic& d : checked.diagnostics) {
        err << path;
        if (d.line > 0) err << ':' << d.line;
        err << ": " << d.message << '\n';
    }
}

std::string faultCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " fault" : " faults"); }

// The count and topics are printed even for a source with faults. They go to out and the
// diagnostics to err, so the two can be separated.
BankToolStatus check(const std::string& path, std::ostream& out, std::ostream& err)
{
    CheckedSource checked = checkProblemSource(readSource(path));
    reportDiagnostics(checked, path, err);
    std::size_t count = checked.problems.size();
    out << path << ": " << count << (count == 1 ? " problem" : " problems");
    if (!checked.sound()) out << ", " << faultCount(checked.diagnostics.size());
    out << '\n';
    // The longest topic sets the column, so the subtraction below cannot go under zero. With
    // topics of 3 and 9 bytes, the shorter gets 9 - 3 + 2 = 8 spaces and the longer gets 2.
    std::size_t width = 0;
    for (const auto& [topic, n] : checked.topics) width = std::max(width, topic.size());
    for (const auto& [topic, n] : checked.topics)
        out << "  " << topic << std::string(width - topic.size() + 2, ' ') << n << '\n';
    return checked.sound() ? BankToolStatus::Ok : BankToolStatus::Faults;
}

// The start of a problem's first line of text, to tell it by.
std::string openingOf(const Problem& problem)
{
    // Counts bytes of the stored line, after the blanks at both ends are dropped and before
    // shownText converts it. A text of 40 bytes is shown whole; one of 41 loses its last byte and
    // gains "...".
    constexpr std::size_t Shown = 40;
    for (const std::string& line : problem.lines) {
        std::string_view text = trimmedRight(line);
        std::size_t start = text.find_first_not_of(' ');
        // A line of blanks has no start to cut to, so the search moves on to the next line.
        if (start == std::string_view::npos) continue;
        text.remove_prefix(start);
        return "\"" + shownText(text.substr(0, Shown)) + (text.size() > Shown ? "...\"" : "\"");
    }
    return "(no text)";
}

// Names the first few problems that would stand elsewhere, one line each, and gives
// how many move and how many go: "170 moved, 5 gone". A whole bank of lines would
// hide the message that matters.
std::string listDisplaced(const std::vector<Displacement>& displaced, const BankImage& old,
                          const CheckedSource& checked, const std::string& source, const std::string& bank,
                          std::ostream& err)
{
    // Limits only the lines printed, not the counting. With 175 displaced problems of which 5 are
    // gone, five are named, then "and 170 more", and the result is "170 moved, 5 gone".
    constexpr std::size_t Listed = 5;
    std::size_t gone = 0;
    for (std::size_t k = 0; k < displaced.size(); ++k) {
        const Displacement& d = displaced[k];
        // Must come before the skip below, or problems past the fifth would be missing from the
        // count of those gone.
        gone += d.newNumber == 0 ? 1 : 0;
        if (k >= Listed) continue;
        // Displacement numbers start at 1 and the vectors at 0, hence the subtraction here and for
        // problemLines.
        const Problem& was = old.records[std::size_t(d.oldNumber - 1)].problem;
        err << bank << ": problem " << d.oldNumber << " (" << openingOf(was) << ") ";
        // Zero has to be dealt with first: it stands for no new problem, and taking 1 from it
        // would index far outside problemLines.
        if (d.newNumber == 0) err << "is gone from " << source << '\n';
        else err << "is now problem " << d.newNumber << ", at " << source << ':'
                 << checked.problemLines[std::size_t(d.newNumber - 1)] << '\n';
    }
    if (displaced.size() > Listed) err << bank << ": and " << displaced.size() - Listed << " more\n";
    return std::to_string(displaced.size() - gone) + " moved, " + std::to_string(gone) + " gone";
}

// After a renumbering build, the children whose marks stood on the old bank, and the
// one command that starts them over: a mark past the new bank's end would keep a
// child from ever finishing it. shown names the bank's directory as the command line did.
void nameMarkedPlayers(const std::string& bank, const std::filesystem::path& shown, std::ostream& err)
{
    // The bank is opened through this path, which may be a bare file name after build has changed
    // owner. The messages use shown instead, which still makes sense where the user typed the
    // command.
    const std::filesystem::path path(bank);
    const std::string name = path.filename().string();
    std::optional<Level> level;
    // A level is recognised by the exact file name of its bank, whatever directory it is in. Under
    // another name the bank belongs to no level and there is nothing to look up.
    for (Level candidate : Level::all())
        if (candidate.bankFile() == name) level = candidate;
    if (!level) {
        err << "tolvane-bank: " << bank << " is named as no level's bank, so no child's marks stand on it\n";
        return;
    }
    // A bare file name has an empty parent path, so the working directory is named explicitly.
    const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string levelName(level->name());
    std::size_t marked = 0;
    try {
        // The first callback prints the heading and keeps the count for the code after the call;
        // the second adds one line per child. The heading ends in a colon, so the output relies on
        // the count arriving before the players.
        forEachMarkedPlayer(
            directory, *level,
            [&](std::size_t count) {
                marked = count;
                if (count == 0)
                    err << "tolvane-bank: no child in " << shown.string() << " has a done mark on level "
                        << levelName << ", so no marks need clearing\n";
                else
                    err << "tolvane-bank: " << count << (count == 1 ? " child has" : " children have")
                        << " done marks on level " << levelName << ", which now stand on other problems:\n";
            },
            [&](const MarkedPlayer& player) {
                err << "  record " << player.record << "  " << player.name << "  (" << player.done << " done)\n";
            });
    } catch (const FileTrouble& trouble) {
        // Caught here because the bank is already written: passed on to runBankTool, this would
        // make a finished build report failure.
        err << "tolvane-bank: the bank is written, but " << trouble.what()
            << ", so the children who have marks on it are unknown\n";
        return;
    }
    if (marked == 0)
        return;
    // Built from shown, not directory, because the user runs this command from their own working
    // directory, where "." could be another place.
    err << "Start them over at this level with:\n"
        << "  tolvane-class reset --dir " << shellWord(shown.string()) << " --level " << levelName << " --all\n";
}

// Reports the problems of the existing bank that the build would not keep in their
// places; true when the build may go on.
bool keepsPlaces(const CheckedSource& checked, const std::string& source, const std::string& bank, bool renumber,
                 bool& renumbered, std::ostream& err)
{
    // With no bank there yet, no places can be lost. The error_code form answers false instead of
    // throwing an exception that runBankTool does not catch.
    std::error_code missing;
    if (!std::filesystem::exists(bank, missing)) return true;
    BankImage old = readBank(bank);
    // Comes before renumber is looked at, so --renumber does not get past it.
    if (old.leftover != 0) {
        // Not a bank at all, most likely another file named by mistake: keep it.
        err << "tolvane-bank: " << bank << " is " << old.size << " bytes, not a whole number of "
            << ProblemBank::RecordLength << "-byte records, so it is no bank: no bank written (remove it first "
            << "to build a bank in its place)\n";
        return false;
    }
    // Lists old problems only, so a source that merely adds problems at the end gives an empty
    // list and the build goes on.
    std::vector<Displacement> displaced = displacedProblems(old, checked.problems);
    if (displaced.empty()) return true;
    const std::string split = listDisplaced(displaced, old, checked, source, bank, err);
    const std::string count = std::to_string(displaced.size()) + (displaced.size() == 1 ? " problem" : " problems");
    if (renumber) {
        err << "tolvane-bank: " << count << " of " << bank << " renumbered (" << split << "; --renumber): the "
            << "progress marks of every child who has played this bank now stand on other problems\n";
        // Set only when something really was displaced. With --renumber and every problem in place
        // it stays false, and build names no children.
        renumbered = true;
        return true;
    }
    err << "tolvane-bank: " << count << " of " << bank << " would move or go (" << split << "): no bank written.\n"
        << "  Children's progress marks follow problem positions, so this build would give them problems\n"
        << "  they have done and mark others done. Keep each problem in its place (mend its text there,\n"
        << "  add new problems at the end), or build with --renumber, which costs every child who has\n"
        << "  played this bank the meaning of their marks: they then stand on other problems.\n";
    return false;
}

// Each step guards the next: nothing may touch the bank until the paths are known to differ, the
// source is sound and the places are kept. A return before writeBankFile leaves the old bank as it
// was.
BankToolStatus build(const std::string& givenSource, const std::string& givenBank, bool renumber, std::ostream& err,
                     const OwnerSwitching& workAsOwner)
{
    // Root builds a class's bank as the owner of the directory it goes in, so that
    // neither the bank nor anything else there becomes root's.
    const std::filesystem::path bankPath(givenBank);
    // Kept as the command line gave it, for the messages of nameMarkedPlayers, since bank below
    // may lose its directory.
    const std::filesystem::path folder = bankPath.has_parent_path() ? bankPath.parent_path() : ".";
    const OwnerSwitch owner = switchToOwner(workAsOwner, folder, "tolvane-bank", err);
    if (owner.outcome == OwnerSwitch::Outcome::Refused)
        return BankToolStatus::Usage;
    // Both paths are worked out again after the switch, since a relative path depends on the
    // working directory. When startedIn is set, "class/x" becomes just "x", which names the same
    // file only while the working directory is folder.
    const std::string source = owner.reach(givenSource).string();
    const std::string bank = owner.startedIn ? bankPath.filename().string() : givenBank;
    std::error_code ignored;
    // Compares the files themselves, not their spelling, so "x" and "./x" or a link to the source
    // are caught before the write would replace it. A bank that does not exist yet gives false,
    // and the build goes on.
    if (std::filesystem::equivalent(source, bank, ignored)) {
        err << "tolvane-bank: " << bank << " is the source itself: no bank written\n";
        return BankToolStatus::Usage;
    }
    CheckedSource checked = checkProblemSource(readSource(source));
    if (!checked.sound()) {
        reportDiagnostics(checked, source, err);
        err << "tolvane-bank: " << source << " has " << faultCount(checked.diagnostics.size())
            << ": no bank written\n";
        return BankToolStatus::Faults;
    }
    bool renumbered = false;
    // Has to run before the write, because it reads the old bank that the write replaces.
    if (!keepsPlaces(checked, source, bank, renumber, renumbered, err)) return BankToolStatus::Faults;
    try {
        writeBankFile(checked.problems, bank);
    } catch (const RunTimeError& e) {
        // Given the same form as a reading failure, so runBankTool reports it and returns Usage.
        throw FileTrouble{"cannot write " + bank + ": " + e.reason()};
    }
    // Waits for the write to succeed, since its messages say that the marks now stand on other
    // problems.
    if (renumbered) nameMarkedPlayers(bank, folder, err);
    return BankToolStatus::Ok;
}

// A null which asks for the whole bank and leaves wanted at 0, a value that cannot be typed
// because numbers below 1 are refused.
BankToolStatus show(const std::string& path, const std::string* which, std::ostream& out, std::ostream& err)
{
    int wanted = 0;
    if (which) {
        auto [end, error] = std::from_chars(which->data(), which->data() + which->size(), wanted);
        // The whole argument must be used up: "3x" stops before its end and is refused, as are an
        // empty argument, "+3" and a number too large for int.
        if (error != std::errc() || end != which->data() + which->size() || wanted < 1) {
            err << "tolvane-bank: the problem number must be a whole number from 1, not '" << *which << "'\n"
                << Usage;
            return BankToolStatus::Usage;
        }
    }
    BankImage image = readBank(path);
    int count = int(image.records.size());
    // Keeps the requested number within the records. A wanted of 0 passes even for an empty bank,
    // whose bank marks are then still shown.
    if (wanted > count) {
        err << "tolvane-bank: " << path << " holds " << count << (count == 1 ? " problem" : " problems")
            << ": there is no problem " << wanted << '\n';
        return BankToolStatus::Usage;
    }
    bool marked = false;
    // Marks on the bank as a whole are printed even when one problem is asked for, so showing an
    // unmarked problem can still return Faults.
    for (const std::string& mark : bankMarks(image)) {
        out << "! " << mark << '\n';
        marked = true;
    }
    for (int number = 1; number <= count; ++number) {
        if (wanted != 0 && number != wanted) continue;
        std::vector<Mark> marks = marksOf(image.records[std::size_t(number - 1)], number);
        // Only the problems shown count towards the status; marks on the others are not looked
        // for.
        marked = marked || !marks.empty();
        // Puts a blank line between records when all are listed, with none before the first or
        // before a single requested one.
        if (number != wanted && number > 1) out << '\n';
        out << showRecord(image.records[std::size_t(number - 1)], number, count, marks);
    }
    return marked ? BankToolStatus::Faults : BankToolStatus::Ok;
}

BankToolStatus dump(const std::string& path, std::ostream& out, std::ostream& err)
{
    BankImage image = readBank(path);
    // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole path is
    // the name. "banks/x" gives "x".
    std::string name = path.substr(path.find_last_of('/') + 1);
    DumpedSource dumped = dumpBank(image, name);
    // Written even when there are faults. Those go to err, so out holds nothing but source text
    // and can be sent straight to a file.
    out << dumped.text;
    for (const std::string& fault : dumped.faults) err << path << ": " << fault << '\n';
    if (dumped.faults.empty()) return BankToolStatus::Ok;
    err << "tolvane-bank: " << path << " would not be built back the same from this source\n";
    return BankToolStatus::Faults;
}

// Returns the status as well as printing, so a caller can report and leave in one return
// statement.
BankToolStatus usageError(const std::string& message, std::ostream& err)
{
    err << "tolvane-bank: " << message << '\n' << Usage << "Try 'tolvane-bank --help' for more.\n";
    return BankToolStatus::Usage;
}

}  // namespace

BankToolStatus runBankTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                           const OwnerSwitching& workAsOwner)
{
    // Looked for among all arguments before anything else is judged, so "build --help" prints help
    // instead of complaining about missing operands.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << Usage << '\n' << Help;
            return BankToolStatus::Ok;
        }
    }
    // Must come before args[0] is read below.
    if (args.empty()) return usageError("a command is needed", err);
    // Counts only when it stands alone; with another plain argument after it, it is taken for a
    // command and ends as an unknown one.
    if (args.size() == 1 && args[0] == "--version") {
        out << "tolvane-bank " << Version << '\n';
        return BankToolStatus::Ok;
    }
    const std::string& command = args[0];
    std::vector<std::string> operands;
    bool renumber = false;
    // --renumber may stand anywhere after build, but is an unknown option to the other commands. A
    // lone "-" is an operand. Options are judged before the command name, so "foo --x" complains
    // of --x, not of foo.
    for (std::size_t k = 1; k < args.size(); ++k) {
        if (command == "build" && args[k] == "--renumber") renumber = true;
        else if (args[k].size() > 1 && args[k][0] == '-') return usageError("unknown option '" + args[k] + "'", err);
        else operands.push_back(args[k]);
    }
    std::size_t given = operands.size();
    auto wrongCount = [&] { return usageError("wrong number of arguments for " + command, err); };
    try {
        if (command == "check") return given == 1 ? check(operands[0], out, err) : wrongCount();
        if (command == "build") return given == 2 ? build(operands[0], operands[1], renumber, err, workAsOwner) : wrongCount();
        if (command == "show") {
            // The null pointer stands for no number given. In the call below, the pointer into
            // operands stays good because the vector outlives the call.
            if (given == 1) return show(operands[0], nullptr, out, err);
            if (given == 2) return show(operands[0], &operands[1], out, err);
            return wrongCount();
        }
        if (command == "dump") return given == 1 ? dump(operands[0], out, err) : wrongCount();
    } catch (const FileTrouble& trouble) {
        err << "tolvane-bank: " << trouble.what() << '\n';
        return BankToolStatus::Usage;
    }
    // Reached only when no command name matched, since each branch above returns, even for a wrong
    // number of operands.
    return usageError("unknown command '" + command + "'", err);
}

}  // namespace tolvane
