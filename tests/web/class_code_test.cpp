/*
 * Checks class codes from making to matching: the alphabet they are drawn from, random codes, the
 * grouped form shown to people, and the reading of what someone types. fromTyped gives the bare
 * code or nothing, and matches must agree with it on every typed form in the table.
 */
#include "web/state/class_code.h"

#include <set>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(ClassCodeTest, TheAlphabetHoldsNoLookAlikes)
{
    std::string_view alphabet = ClassCode::Alphabet;
    // A set drops repeats, so equal sizes mean that no character occurs twice.
    EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), alphabet.size());
    // One of each pair that is read or written alike: 0 O, 1 I L, 2 Z, 5 S, 8 B, U V, 6 G.
    for (char c : std::string_view("0O1IL2Z5S8BUVG"))
        EXPECT_EQ(alphabet.find(c), std::string_view::npos) << c;
    for (char c : alphabet)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << c;
}

TEST(ClassCodeTest, RandomCodesAreOfTheAlphabetAndDiffer)
{
    std::set<std::string> seen;
    std::set<char> used;
    for (int k = 0; k < 200; ++k) {
        ClassCode code = ClassCode::random();
        ASSERT_EQ(code.text().size(), ClassCode::Length);
        for (char c : code.text())
            ASSERT_NE(ClassCode::Alphabet.find(c), std::string_view::npos) << code.text();
        used.insert(code.text().begin(), code.text().end());
        seen.insert(code.text());
    }
    EXPECT_EQ(seen.size(), 200u);
    // 200 codes of eight characters are 1600 draws from at most 22 characters, so one that is
    // missing here is in effect never drawn.
    EXPECT_EQ(used.size(), ClassCode::Alphabet.size());
}

TEST(ClassCodeTest, ShownInTwoGroupsOfFour)
{
    EXPECT_EQ(ClassCode::fromTyped("KQ7M4XPD")->shown(), "KQ7M-4XPD");
    ClassCode code = ClassCode::random();
    // Reading drops the hyphen that shown() puts in, so a code copied from the screen comes back
    // unchanged.
    EXPECT_EQ(ClassCode::fromTyped(code.shown())->text(), code.text());
}

struct TypedCase {
    const char* typed;
    const char* code;  // null: not a code
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class TypedCodeTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedCodeTest, ReadsAsTheCodeOrNone)
{
    std::optional<ClassCode> code = ClassCode::fromTyped(GetParam().typed);
    if (!GetParam().code) {
        EXPECT_FALSE(code) << code->text();
        // Text that is no code must simply fail to match.
        EXPECT_FALSE(ClassCode::fromTyped("KQ7M4XPD")->matches(GetParam().typed));
        return;
    }
    ASSERT_TRUE(code);
    EXPECT_EQ(code->text(), GetParam().code);
    // matches gets the text as typed, so it has to allow the same case, blanks and hyphens as
    // fromTyped.
    EXPECT_TRUE(ClassCode::fromTyped(GetParam().code)->matches(GetParam().typed));
}

// Case, blanks and hyphens do not matter, and G is read as 6. 0 and O are refused, since neither
// is in the alphabet to stand for the other. Other separators are refused too, even the en dash in
// the last row, whose literal is split so that the 4 is not taken as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Forms, TypedCodeTest,
    ::testing::Values(TypedCase{"KQ7M-4XPD", "KQ7M4XPD"}, TypedCase{"kq7m-4xpd", "KQ7M4XPD"},
                      TypedCase{"Kq7m4xPd", "KQ7M4XPD"}, TypedCase{"  kq7m 4xpd\n", "KQ7M4XPD"},
                      TypedCase{"KQ7M - 4XPD", "KQ7M4XPD"}, TypedCase{"K-Q-7-M-4-X-P-D", "KQ7M4XPD"},
                      TypedCase{"KQ6M-4XPD", "KQ6M4XPD"}, TypedCase{"kqgm-4xpd", "KQ6M4XPD"},
                      TypedCase{"", nullptr}, TypedCase{"----", nullptr}, TypedCase{"KQ7M-4XP", nullptr},
                      TypedCase{"KQ7M-4XPDD", nullptr}, TypedCase{"KQ7M-4XP0", nullptr},
                      TypedCase{"KQ7M-4XPO", nullptr}, TypedCase{"KQ7M_4XPD", nullptr},
                      TypedCase{"KQ7M.4XPD", nullptr}, TypedCase{"KQ7M\xE2\x80\x93" "4XPD", nullptr}));

TEST(ClassCodeTest, OneWrongCharacterAnywhereDoesNotMatch)
{
    ClassCode code = *ClassCode::fromTyped("KQ7M4XPD");
    for (std::size_t k = 0; k < ClassCode::Length; ++k) {
        std::string typed = code.text();
        // The replacement must differ from what was there, hence C where an A stands. The first
        // round tries "AQ7M4XPD".
        typed[k] = typed[k] == 'A' ? 'C' : 'A';
        EXPECT_FALSE(code.matches(typed)) << typed;
    }
}

}  // namespace
}  // namespace tolvane
