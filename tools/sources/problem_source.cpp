/*
 * Splits a source text into problems, each with its screen lines and its keyed lines, and keeps
 * the source line number of every piece. It goes line by line and does not stop at a fault: a
 * diagnostic is added and reading goes on, so one pass can report many. What a line means depends
 * on the state left by the lines before it, namely the current problem, whether its screen block
 * has ended and which faults were already reported. Values are stored as text and not judged here.
 */
#include "sources/problem_source.h"

#include <array>
#include <utility>

namespace tolvane {

namespace {

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

class SourceParser {
public:
    ProblemSource run(std::string_view text)
    {
        // These three bytes are the UTF-8 byte order mark. Left in place, they would keep the
        // first line from being recognized.
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        int number = 0;
        while (!text.empty()) {
            std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // The last line may lack its line break; then the whole rest is taken and the loop
            // ends.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
            take(++number, line);
        }
        return std::move(source_);
    }

private:
    void report(int line, std::string message)
    {
        // The count of problems so far is also the current problem's number, and it is 0 before
        // the first one.
        source_.diagnostics.push_back({line, int(source_.problems.size()), std::move(message)});
    }

    void take(int number, std::string_view line)
    {
        // Returns before any state changes, so a comment between two screen lines does not split
        // them. The '#' must be the very first character.
        if (line.starts_with('#')) return;
        if (trimmed(line).empty()) {
            // An empty line ends the screen block only once it has begun, so empty lines ahead of
            // the first screen line do no harm.
            screenClosed_ = current() && !current()->screen.empty();
            return;
        }
        // Blanks may follow the word but not precede it. An indented "problem" starts nothing and
        // is treated like any other line.
        if (trimmed(line) == "problem" && !line.starts_with(' ') && !line.starts_with('\t')) {
            source_.problems.push_back(SourceProblem{number, {}, {}, {}, {}, {}});
            screenClosed_ = false;
            splitReported_ = false;
            strayReported_ = false;
            return;
        }
        if (!current()) {
            // Reported once, so a long text ahead of the first problem does not give a fault for
            // each line.
            if (!strayReported_) report(number, "a problem starts with a line \"problem\": nothing else may come before it");
            strayReported_ = true;
            return;
        }
        if (line.starts_with('|')) {
            screenLine(number, line);
            return;
        }
        if (!current()->screen.empty()) screenClosed_ = true;
        struct Key {
            std::string_view name;
            // A pointer to the member lets one loop fill all four fields.
            std::optional<SourceLine> SourceProblem::* slot;
        };
        static constexpr std::array<Key, 4> Keys = {{{"topic:", &SourceProblem::topic},
                                                     {"answer:", &SourceProblem::answer},
                                                     {"check:", &SourceProblem::check},
                                                     {"reason:", &SourceProblem::reason}}};
        for (const Key& key : Keys) {
            if (!line.starts_with(key.name)) continue;
            std::optional<SourceLine>& slot = current()->*key.slot;
            // The first line keeps its value, and the second is reported and dropped. A key with
            // nothing after it still fills the slot, with an empty text.
            if (slot) {
                report(number, "a second \"" + std::string(key.name) + "\" line in this problem (the first is on line " +
                                   std::to_string(slot->line) + ")");
                return;
            }
            slot = SourceLine{number, std::string(trimmed(line.substr(key.name.size())))};
            return;
        }
        report(number, "not a line of a problem: each line is \"problem\", \"topic:\", \"|\", \"answer:\", "
                       "\"check:\", \"reason:\", a comment starting with \"#\", or empty");
    }

    void screenLine(int number, std::string_view line)
    {
        // A line without its space is still taken, so the faults after it are its own.
        std::size_t skip = 2;
        if (line.size() > 1 && line[1] != ' ') {
            report(number, "a screen line is \"|\" alone, or \"|\", one space and the text");
            skip = 1;
        }
        // The stray line is stored all the same, and a problem gets this fault only once however
        // often its screen is split.
        if (screenClosed_ && !splitReported_) {
            report(number, "the screen lines of a problem stand together, with nothing between them "
                           "(write \"|\" for an empty screen line)");
            splitReported_ = true;
        }
        current()->screen.push_back({number, std::string(line.size() > skip ? line.substr(skip) : std::string_view())});
    }

    // Points into the vector, so it must be fetched anew after a problem is added, which may move
    // the elements.
    SourceProblem* current() { return source_.problems.empty() ? nullptr : &source_.problems.back(); }

    ProblemSource source_;
    bool screenClosed_ = false;   // a line other than a screen line came after this problem's screen lines
    bool splitReported_ = false;  // the split screen lines of this problem are reported already
    bool strayReported_ = false;  // a run of lines outside any problem is reported already
};

}  // namespace

ProblemSource parseProblemSource(std::string_view text)
{
    return SourceParser().run(text);
}

}  // namespace tolvane
