#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sources/bank_image.h"

namespace tolvane {

// A bank written back as a problem source.
struct DumpedSource {
    std::string text;
    // Why building the text would not give back the same bank; empty when it would.
    std::vector<std::string> faults;
};

// A bank keeps no topics, checks or reasons: each topic is "unknown", each check
// restates its answer, and each reason says it was not kept. A problem that the
// source cannot hold as it is stored is written as near as the source allows, with
// a comment above it, and is named in faults; mostly the build then refuses it.
DumpedSource dumpBank(const BankImage& image, std::string_view bankName);

}  // namespace tolvane
