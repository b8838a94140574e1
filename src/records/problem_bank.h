#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/record_file.h"

namespace tolvane {

struct Problem {
    std::array<std::string, 21> lines;  // 79 characters each
    std::string answer;                 // 0-20 characters
};

// One level's bank file, read through the driver's level file slot; never written.
class ProblemBank {
public:
    static constexpr int RecordLength = 1679;
    static constexpr int LineCount = 21;
    static constexpr int LineWidth = 79;
    static constexpr int AnswerWidth = 20;
    static constexpr int MaxProblems = 175;

    explicit ProblemBank(RecordFile& slot) : file_(slot) {}

    static FieldLayout layout();

    // A stored level code: one that is no level's leaves the slot closed.
    void open(char level);
    float count() const;
    Problem read(std::int32_t number);
    void close();

private:
    RecordFile& file_;
};

// The answer as the non-blank count rule takes it from a 20-byte answer field.
std::string answerFromField(std::string_view field);

}  // namespace tolvane
