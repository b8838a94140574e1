#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sources/bank_image.h"

namespace tolvane {

// The topics of a bank's problems, known from the source that builds that very bank.
struct BankTopics {
    std::filesystem::path source;
    std::vector<std::string> topicOf;  // the topic of problem n at n - 1
    std::vector<std::string> topics;   // each topic once, in the order they first come
};

// The first of the candidate sources that builds, without a fault, a bank equal to
// this one byte for byte; none when no candidate does (or none can be read). A
// candidate that is there but cannot be read (a link, a FIFO, more than 4 MB) is
// passed over, and the first such one's message left in `trouble`.
std::optional<BankTopics> topicsOf(const BankImage& bank, const std::vector<std::filesystem::path>& candidates,
                                   std::string& trouble);

}  // namespace tolvane
