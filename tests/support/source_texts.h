/*
 * Gives tests of the source checker a sound problem to spoil, a way to swap one piece of its text,
 * and diagnostics flattened to a string that one comparison can check.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sources/source_checker.h"

namespace tolvane::testing {

// One sound problem; tests change a line of it at a time.
inline const std::string Sound =
    "problem\n"                                                   // 1
    "topic: money\n"                                              // 2
    "|\n"                                                         // 3
    "|   Priya buys a comic for $3.75 and a pencil for $1.40.\n"  // 4
    "|   Answer in dollars and cents, like 4.50.\n"               // 5
    "answer: 5.15\n"                                              // 6
    "check: 3.75 + 1.40\n";                                       // 7

inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    // Only the first occurrence is swapped. EXPECT_NE records a missing `from` and goes on;
    // replace at npos then throws std::out_of_range, which ends the test.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The diagnostics a line each, as "<line>: <message>".
inline std::string joined(const std::vector<Diagnostic>& diagnostics)
{
    std::string out;
    for (const Diagnostic& d : diagnostics) out += std::to_string(d.line) + ": " + d.message + "\n";
    return out;
}

}  // namespace tolvane::testing
