#include "class/topic_view.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "sources/problem_source.h"
#include "sources/source_checker.h"

namespace tolvane {

namespace {

std::optional<std::string> readText(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        return std::nullopt;
    return text;
}

bool buildsBank(const CheckedSource& checked, const BankImage& bank)
{
    if (!checked.sound() || bank.leftover != 0 || checked.problems.size() != bank.records.size())
        return false;
    for (std::size_t k = 0; k < bank.records.size(); ++k)
        if (!storedAs(checked.problems[k], bank.records[k]))
            return false;
    return true;
}

}  // namespace

std::optional<BankTopics> topicsOf(const BankImage& bank, const std::vector<std::filesystem::path>& candidates)
{
    for (const std::filesystem::path& candidate : candidates) {
        std::optional<std::string> text = readText(candidate);
        if (!text || !buildsBank(checkProblemSource(*text), bank))
            continue;
        BankTopics found;
        found.source = candidate;
        // A sound source gives every problem a topic, in the order of its records.
        for (const SourceProblem& problem : parseProblemSource(*text).problems) {
            const std::string& topic = problem.topic->text;
            found.topicOf.push_back(topic);
            if (std::find(found.topics.begin(), found.topics.end(), topic) == found.topics.end())
                found.topics.push_back(topic);
        }
        return found;
    }
    return std::nullopt;
}

}  // namespace tolvane
