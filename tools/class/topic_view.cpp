/*
 * Finds which of several source texts builds a given bank, so that the topic of each problem can
 * be taken from it. Candidates are tried in order: each is read, checked and compared with the
 * bank's records, and the first that matches is parsed for its topics. A read that is refused
 * leaves its message and the search goes on, so `trouble` may hold text even when a later
 * candidate is found.
 */
#include "class/topic_view.h"

#include <algorithm>

#include "common/file_trouble.h"
#include "sources/problem_source.h"
#include "sources/source_file.h"
#include "sources/source_checker.h"

namespace tolvane {

namespace {

// A source that is missing is none; one that cannot be read says why.
std::optional<std::string> readText(const std::filesystem::path& path, std::string& trouble)
{
    std::error_code error;
    // The link itself is looked at, not its target: a dangling link counts as there and goes on to
    // readSourceFile instead of passing for a missing file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return std::nullopt;
    try {
        return readSourceFile(path, SourceLink::Refuse);
    } catch (const FileTrouble& refused) {
        if (trouble.empty())
            trouble = refused.what();
        return std::nullopt;
    }
}

bool buildsBank(const CheckedSource& checked, const BankImage& bank)
{
    // The counts must agree before the loop, which uses one index for both lists.
    if (!checked.sound() || bank.leftover != 0 || checked.problems.size() != bank.records.size() ||
        wholeRecords(bank) != static_cast<long long>(bank.records.size()))
        return false;
    for (std::size_t k = 0; k < bank.records.size(); ++k)
        if (!storedAs(checked.problems[k], bank.records[k]))
            return false;
    return true;
}

}  // namespace

std::optional<BankTopics> topicsOf(const BankImage& bank, const std::vector<std::filesystem::path>& candidates,
                                   std::string& trouble)
{
    for (const std::filesystem::path& candidate : candidates) {
        std::optional<std::string> text = readText(candidate, trouble);
        if (!text || !buildsBank(checkProblemSource(*text), bank))
            continue;
        BankTopics found;
        found.source = candidate;
        // A sound source gives every problem a topic, in the order of its records.
        for (const SourceProblem& problem : parseProblemSource(*text).problems) {
            const std::string& topic = problem.topic->text;
            found.topicOf.push_back(topic);
            // Topics A, B, A give topicOf A, B, A but topics A, B.
            if (std::find(found.topics.begin(), found.topics.end(), topic) == found.topics.end())
                found.topics.push_back(topic);
        }
        return found;
    }
    return std::nullopt;
}

}  // namespace tolvane
