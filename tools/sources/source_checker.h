#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/problem_bank.h"
#include "sources/diagnostic.h"
#include "sources/problem_source.h"

namespace tolvane {

// A source checked against every rule a bank problem has to keep.
struct CheckedSource {
    std::vector<Problem> problems;        // the bank's records, one per problem as written
    std::vector<int> problemLines;        // the source line of each problem's "problem" line
    std::vector<Diagnostic> diagnostics;  // in source line order; empty when the source is sound
    std::map<std::string, int> topics;    // problems per topic

    bool sound() const { return diagnostics.empty(); }
};

CheckedSource checkProblemSource(std::string_view text);

}  // namespace tolvane
