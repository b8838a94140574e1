/*
 * Tests the bank of stored problems on files in a scratch directory, and the rule that cuts an
 * answer out of its stored field. problemRecord and answerField build records of 1679 bytes, 21
 * lines of 79 and an answer of 20. The tests write such records under the file name of a level's
 * bank, open that level and compare what is read with the same bytes. The fixture's bank_ works
 * through slot_, so a test can also look at the slot itself.
 */
#include "records/problem_bank.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "support/game_files.h"

namespace tolvane {
namespace {

using testing::padded;
using testing::ScratchDir;

// Line 21 runs to its last column in dots, so a last line that is read short shows.
std::string problemRecord(int number, const std::string& answerField)
{
    std::vector<std::string> lines;
    for (int line = 1; line <= 21; ++line)
        lines.push_back(padded("Problem " + std::to_string(number) + " line " + std::to_string(line), 79,
                               line == 21 ? '.' : ' '));
    return testing::bankRecord(lines, answerField);
}

std::string answerField(const std::string& answer)
{
    return padded(answer, 20);
}

class ProblemBankTest : public ScratchDir {
protected:
    // Must stay declared before bank_, which is built from it: members are built in the order of
    // their declaration.
    RecordFile slot_;
    ProblemBank bank_{slot_};
};

TEST(ProblemBankFileTest, LayoutIsTwentyOneLinesAndTheAnswer)
{
    FieldLayout layout = ProblemBank::layout();
    EXPECT_EQ(layout.count(), 22);
    EXPECT_EQ(layout.total(), ProblemBank::RecordLength);
    EXPECT_EQ(layout.offset(2), 79);
    EXPECT_EQ(layout.offset(21), 1580);
    EXPECT_EQ(layout.offset(22), 1659);
    EXPECT_EQ(layout.width(22), 20);
}

TEST_F(ProblemBankTest, MissingBankIsCreatedEmpty)
{
    bank_.open('3');
    EXPECT_EQ(bank_.count(), 0.0f);
    bank_.close();
    // Only the file of the opened level is created; sizeOf gives -1 for one that does not exist.
    EXPECT_EQ(sizeOf("bnlvl34.dat"), 0);
    EXPECT_EQ(sizeOf("bnlvl56.dat"), -1);
}

TEST_F(ProblemBankTest, LevelWithoutABankOffersNoProblem)
{
    bank_.open('9');
    EXPECT_EQ(bank_.count(), 0.0f);
    EXPECT_FALSE(slot_.isOpen());
    EXPECT_TRUE(std::filesystem::is_empty(dir()));
}

TEST_F(ProblemBankTest, ProblemsComeBackWholeAndTheBankIsNotWritten)
{
    std::string content;
    for (int number = 1; number <= 10; ++number)
        content += problemRecord(number, answerField(std::to_string(number * 7)));
    content += std::string(100, 'z');  // an incomplete eleventh record
    writeBytes("bnlvl56.dat", content);

    bank_.open('5');
    // The count keeps its fraction: 10 x 1679 + 100 = 16890 bytes, and 16890 / 1679 = 10.059559.
    // The torn record shows only behind the point, so the loop reads 1 to 10.
    EXPECT_EQ(bank_.count(), 10.059559f);
    for (int number = 1; number <= 10; ++number) {
        Problem problem = bank_.read(number);
        for (int line = 1; line <= 21; ++line)
            EXPECT_EQ(problem.lines[std::size_t(line - 1)],
                      content.substr(std::size_t((number - 1) * 1679 + (line - 1) * 79), 79));
        EXPECT_EQ(problem.answer, std::to_string(number * 7));
    }
    EXPECT_EQ(bank_.read(1).lines[20].back(), '.');
    EXPECT_EQ(bank_.read(1).lines[0], "Problem 1 line 1" + std::string(63, ' '));
    bank_.close();
    EXPECT_EQ(readBytes("bnlvl56.dat"), content);
}

TEST_F(ProblemBankTest, WholeBankCountsItsProblems)
{
    writeBytes("bnlvl34.dat", std::string(16790, ' '));
    bank_.open('3');
    EXPECT_EQ(bank_.count(), 10.0f);
}

TEST_F(ProblemBankTest, OpeningAgainClosesTheSlotFirst)
{
    writeBytes("bnlvl34.dat", problemRecord(1, answerField("34")));
    writeBytes("bnlvl56.dat", problemRecord(1, answerField("56")));
    bank_.open('3');
    // No close() comes between the two calls; the answer read below must come from the second
    // file.
    bank_.open('5');
    EXPECT_EQ(bank_.read(1).answer, "56");
}

struct AnswerCase {
    std::string field;
    std::string answer;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.field); }

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, TakesAsManyBytesAsAreNotBlank)
{
    ASSERT_EQ(GetParam().field.size(), 20u);
    EXPECT_EQ(answerFromField(GetParam().field), GetParam().answer);
}

// The bytes that are not blank are counted over the whole field, and that many are taken from its
// front. "12 3" has three, which gives "12 " and loses the 3; " 12" has two, which gives " 1". A
// zero byte is not a blank, so it counts.
INSTANTIATE_TEST_SUITE_P(
    Fields, AnswerTest,
    ::testing::Values(AnswerCase{answerField("42"), "42"},
                      AnswerCase{"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
                      AnswerCase{answerField(""), ""},
                      AnswerCase{answerField("12 3"), "12 "},
                      AnswerCase{answerField(" 12"), " 1"},
                      AnswerCase{"42" + std::string(18, '\0'), "42" + std::string(18, '\0')},
                      AnswerCase{std::string(20, '\0'), std::string(20, '\0')}));

TEST_F(ProblemBankTest, AnswerIsTakenFromTheStoredField)
{
    writeBytes("bnlvl34.dat", problemRecord(1, answerField("12 3")) + problemRecord(2, answerField("3/4")));
    bank_.open('3');
    EXPECT_EQ(bank_.read(2).answer, "3/4");
    EXPECT_EQ(bank_.read(1).answer, "12 ");
}

}  // namespace
}  // namespace tolvane
