#include "records/level.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Each level is found again by its code and by its name, and no two levels share a
// code, a name or a file: either would let one level read or write the other's.
TEST(LevelTest, EveryNameLeadsBackToItsOwnLevel)
{
    std::set<std::string> names;
    for (Level level : Level::all()) {
        EXPECT_EQ(Level::ofCode(level.code()), level);
        EXPECT_EQ(Level::ofName(level.name()), level);
        for (std::string_view name :
             {level.name(), level.label(), level.bankFile(), level.hallFile(), level.sourceFile()})
            EXPECT_TRUE(names.insert(std::string(name)).second) << name;
    }
    std::set<char> codes;
    for (Level level : Level::all())
        EXPECT_TRUE(codes.insert(level.code()).second);
}

// A roster's level byte is not checked, and a teacher types the name.
TEST(LevelTest, WhatIsNoLevelsFindsNone)
{
    for (char code : {'4', '6', '1', ' ', '\0', 'X', '\xFF'})
        EXPECT_FALSE(Level::ofCode(code)) << int(code);
    for (std::string_view name : {"", "3", "34", "3 - 4", "3-4 ", "Level 3 - 4", "5-", "1"})
        EXPECT_FALSE(Level::ofName(name)) << name;
}

}  // namespace
}  // namespace tolvane
