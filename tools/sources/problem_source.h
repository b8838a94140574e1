#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/diagnostic.h"

namespace tolvane {

// A line of a source with the place it came from; the text is UTF-8 as written.
struct SourceLine {
    int line = 0;
    std::string text;
};

// One problem as written: nothing is checked beyond the shape of its lines.
struct SourceProblem {
    int line = 0;  // the "problem" line
    std::optional<SourceLine> topic;
    std::vector<SourceLine> screen;  // the text after "| ", or empty for a "|" alone
    std::optional<SourceLine> answer;
    std::optional<SourceLine> check;
    std::optional<SourceLine> reason;
};

struct ProblemSource {
    std::vector<SourceProblem> problems;
    std::vector<Diagnostic> diagnostics;  // lines that belong to no known kind
};

// Splits a source into its problems. Lines end in LF or CR LF; a UTF-8 byte order
// mark at the start is passed over.
ProblemSource parseProblemSource(std::string_view text);

}  // namespace tolvane
