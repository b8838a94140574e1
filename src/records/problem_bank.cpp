#include "records/problem_bank.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "records/level.h"

namespace tolvane {

FieldLayout ProblemBank::layout()
{
    std::vector<int> widths(LineCount, LineWidth);
    widths.push_back(AnswerWidth);
    return FieldLayout(std::move(widths));
}

// A level code without a bank (the roster's level byte is not checked) leaves the
// slot closed: such a bank offers no problem, rather than a file with a made-up name.
void ProblemBank::open(char level)
{
    file_.close();
    if (std::optional<Level> known = Level::ofCode(level))
        file_.open(std::string(known->bankFile()), RecordLength, layout(), RecordFile::WhenMissing::Create,
                   RecordFile::Access::ReadOnly);
}

float ProblemBank::count() const
{
    return file_.isOpen() ? file_.recordCount() : 0.0f;
}

Problem ProblemBank::read(std::int32_t number)
{
    file_.readRecord(number);
    Problem problem;
    for (int line = 1; line <= LineCount; ++line)
        problem.lines[std::size_t(line - 1)] = file_.fieldText(line);
    problem.answer = answerFromField(file_.fieldView(LineCount + 1));
    return problem;
}

void ProblemBank::close()
{
    file_.close();
}

std::string answerFromField(std::string_view field)
{
    auto kept = std::count_if(field.begin(), field.end(), [](char c) { return c != ' '; });
    return std::string(field.substr(0, std::size_t(kept)));
}

}  // namespace tolvane
