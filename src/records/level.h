#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvane {

// One of the game's two levels, and every name it goes by. A roster record stores the
// code; its level byte is not checked, so a byte that is no level's code has no Level.
// All of it is constexpr, so a program that only names the files links nothing for it.
class Level {
public:
    // The levels in the order the game offers them (key 1, key 2).
    static constexpr std::array<Level, 2> all() { return {Level(0), Level(1)}; }

    // The level a stored code stands for ('3', '5').
    static constexpr std::optional<Level> ofCode(char code)
    {
        for (Level level : all())
            if (level.code() == code) return level;
        return std::nullopt;
    }
    // The level a teacher names ("3-4", "5-6").
    static constexpr std::optional<Level> ofName(std::string_view name)
    {
        for (Level level : all())
            if (level.name() == name) return level;
        return std::nullopt;
    }

    constexpr char code() const { return names().code; }
    // As the tools write it: "3-4".
    constexpr std::string_view name() const { return names().name; }
    // As the sign-in offers it: "Level 3 - 4".
    constexpr std::string_view label() const { return names().label; }
    constexpr std::string_view bankFile() const { return names().bank; }
    constexpr std::string_view hallFile() const { return names().hall; }
    // The problem source the bank is built from, kept beside it for the teacher's report.
    constexpr std::string_view sourceFile() const { return names().source; }

    constexpr bool operator==(const Level&) const = default;

private:
    struct Names {
        char code;
        std::string_view name, label, bank, hall, source;
    };
    static constexpr std::array<Names, 2> Table{{
        {'3', "3-4", "Level 3 - 4", "bnlvl34.dat", "bnlvl34.scr", "level34.txt"},
        {'5', "5-6", "Level 5 - 6", "bnlvl56.dat", "bnlvl56.scr", "level56.txt"},
    }};

    constexpr explicit Level(std::size_t index) : index_(index) {}
    constexpr const Names& names() const { return Table[index_]; }

    std::size_t index_;
};

}  // namespace tolvane
