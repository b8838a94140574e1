/*
 * Writes small problem banks into a scratch directory and checks which characters besides digits
 * answerCharacters finds in their answers. The banks are written under relative names and looked
 * for in the current directory, so both must be the same place. A bank that is absent is no
 * trouble, but one that cannot be read is named in `trouble` while the other is still used.
 */
#include "web/games/answer_characters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "support/game_files.h"

namespace tolvane {
namespace {

using testing::bankRecord;

struct BanksCase {
    const char* name;
    std::vector<std::string> answers34, answers56;  // none: no bank of that level
    std::string want;
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of its raw
// bytes.
void PrintTo(const BanksCase& c, std::ostream* out) { *out << c.name; }

class AnswerCharactersOfBanks : public testing::ScratchDir, public ::testing::WithParamInterface<BanksCase> {
protected:
    static void writeBank(const std::string& name, const std::vector<std::string>& answers)
    {
        std::string bank;
        // The problem text is there to show that its letters do not count: no case expects them.
        for (const std::string& answer : answers) bank += bankRecord({"Problem"}, answer);
        writeBytes(name, bank);
    }
};

TEST_P(AnswerCharactersOfBanks, GivesEachCharacterBesideTheDigitsOnce)
{
    const BanksCase& c = GetParam();
    // An empty list writes no file at all, rather than an empty bank.
    if (!c.answers34.empty()) writeBank("bnlvl34.dat", c.answers34);
    if (!c.answers56.empty()) writeBank("bnlvl56.dat", c.answers56);
    const AnswerCharacters got = answerCharacters(std::filesystem::current_path());
    EXPECT_EQ(got.characters, c.want);
    EXPECT_EQ(got.trouble, "");
}

INSTANTIATE_TEST_SUITE_P(
    Banks, AnswerCharactersOfBanks,
    ::testing::Values(BanksCase{"no_banks", {}, {}, ""},
                    BanksCase{"digits_only", {"12", "7"}, {"300"}, ""},
                    // In the usual order, whichever bank and answer they come from.
                    BanksCase{"the_usual_ones", {"1:30", "3/4"}, {"-2", "0.5", "-1.25"}, ".-/:"},
                    BanksCase{"one_level_only", {}, {"3/4"}, "/"},
                    // Others after them, as the screen shows them (code 0x9c is a pound sign).
                    BanksCase{"others_after", {"x=3", "\x9c" "5", "2.5"}, {}, ".=x\xc2\xa3"},
                    BanksCase{"blanks_are_no_key", {"1 2/3"}, {}, "/"}));

class AnswerCharactersTrouble : public testing::ScratchDir {};

TEST_F(AnswerCharactersTrouble, ABankThatCannotBeReadIsSaidAndTheOtherStillCounts)
{
    // A directory under the bank's name exists but cannot be read as a file, whatever rights the
    // test runs with.
    std::filesystem::create_directory("bnlvl34.dat");
    writeBytes("bnlvl56.dat", bankRecord({"Problem"}, "3/4"));
    const AnswerCharacters got = answerCharacters(std::filesystem::current_path());
    EXPECT_EQ(got.characters, "/");
    EXPECT_NE(got.trouble.find("bnlvl34.dat"), std::string::npos) << got.trouble;
}

TEST_F(AnswerCharactersTrouble, AMissingDirectoryIsSaid)
{
    const AnswerCharacters got = answerCharacters(std::filesystem::current_path() / "gone");
    EXPECT_EQ(got.characters, "");
    EXPECT_NE(got.trouble.find("gone"), std::string::npos) << got.trouble;
}

}  // namespace
}  // namespace tolvane
