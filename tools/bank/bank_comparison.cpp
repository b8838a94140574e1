#include "bank/bank_comparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace tolvane {

namespace {

bool isWordByte(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The words of a problem's lines and answer, in small letters and sorted, so that
// two problems can be compared by the words they share.
std::vector<std::string> wordsOf(const Problem& problem)
{
    std::vector<std::string> words;
    auto take = [&words](const std::string& text) {
        std::string word;
        for (char c : text + ' ') {
            if (isWordByte(c)) {
                word += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            } else if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        }
    };
    for (const std::string& line : problem.lines) take(line);
    take(problem.answer);
    std::sort(words.begin(), words.end());
    return words;
}

// How much each word tells problems apart: a word that few problems hold (a name, a
// number) weighs more than one that most hold ("how", "many").
class WordWeights {
public:
    void count(const std::vector<std::string>& words)
    {
        ++problems_;
        for (std::size_t k = 0; k < words.size(); ++k)
            if (k == 0 || words[k] != words[k - 1]) ++holders_[words[k]];
    }

    double of(const std::string& word) const
    {
        auto found = holders_.find(word);
        return std::log(1.0 + double(problems_) / double(found == holders_.end() ? 1 : found->second));
    }

    // The weighed share of words two sorted word lists have in common, from 0 to 1.
    double likeness(const std::vector<std::string>& a, const std::vector<std::string>& b) const
    {
        double shared = 0, all = 0;
        for (const std::string& word : a) all += of(word);
        for (const std::string& word : b) all += of(word);
        if (all == 0) return 1;
        for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end();) {
            if (*x < *y) ++x;
            else if (*y < *x) ++y;
            else shared += 2 * of(*x), ++x, ++y;
        }
        return shared / all;
    }

private:
    std::map<std::string, int> holders_;  // word -> the number of problems that hold it
    int problems_ = 0;
};

constexpr double SameProblem = 0.5;

}  // namespace

std::vector<Displacement> displacedProblems(const BankImage& old, const std::vector<Problem>& now)
{
    constexpr std::size_t None = std::size_t(-1);
    std::vector<std::size_t> matchOf(old.records.size(), None);  // old index -> new index
    std::vector<bool> taken(now.size(), false);

    // Unchanged problems first, each in its own place when it is still there.
    std::map<std::pair<std::array<std::string, 21>, std::string>, std::vector<std::size_t>> unchanged;
    for (std::size_t k = 0; k < now.size(); ++k) unchanged[{now[k].lines, now[k].answer}].push_back(k);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < old.records.size(); ++k) {
            if (matchOf[k] != None) continue;
            const Problem& problem = old.records[k].problem;
            auto found = unchanged.find({problem.lines, problem.answer});
            if (found == unchanged.end()) continue;
            for (std::size_t at : found->second) {
                if (taken[at] || (pass == 0 && at != k)) continue;
                matchOf[k] = at;
                taken[at] = true;
                break;
            }
        }
    }

    // Then mended ones, the likest pairs first and a problem in its own place before
    // one elsewhere.
    std::vector<std::vector<std::string>> oldWords, newWords;
    WordWeights weights;
    for (const BankRecord& record : old.records) weights.count(oldWords.emplace_back(wordsOf(record.problem)));
    for (const Problem& problem : now) weights.count(newWords.emplace_back(wordsOf(problem)));
    std::vector<std::tuple<double, bool, std::size_t, std::size_t>> pairs;
    for (std::size_t k = 0; k < old.records.size(); ++k) {
        if (matchOf[k] != None) continue;
        for (std::size_t at = 0; at < now.size(); ++at) {
            if (taken[at]) continue;
            double score = weights.likeness(oldWords[k], newWords[at]);
            if (score >= SameProblem) pairs.emplace_back(score, at == k, k, at);
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
        if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a);
        return std::tie(std::get<2>(a), std::get<3>(a)) < std::tie(std::get<2>(b), std::get<3>(b));
    });
    for (const auto& pair : pairs) {
        std::size_t k = std::get<2>(pair), at = std::get<3>(pair);
        if (matchOf[k] != None || taken[at]) continue;
        matchOf[k] = at;
        taken[at] = true;
    }

    std::vector<Displacement> displaced;
    for (std::size_t k = 0; k < old.records.size(); ++k)
        if (matchOf[k] != k) displaced.push_back({int(k) + 1, matchOf[k] == None ? 0 : int(matchOf[k]) + 1});
    return displaced;
}

}  // namespace tolvane
