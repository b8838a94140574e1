#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The code a child types to join a class: 8 characters of an alphabet with no two
// that look alike, shown as two groups of four (KQ7M-4XPD).
class ClassCode {
public:
    // Characters that are read or written alike are left out: 0 O, 1 I L, 2 Z, 5 S, 8 B
    // and U V all of them, and G of 6 G, so a typed G is taken as the 6 it was read
    // from. 22 symbols, about 36 bits a code.
    static constexpr std::string_view Alphabet = "34679ACDEFHJKMNPQRTWXY";
    static constexpr std::size_t Length = 8;

    // A new code from the system's random source.
    static ClassCode random();
    // The code typed: any case, blanks and hyphens anywhere, G for 6; none when it is
    // no code.
    static std::optional<ClassCode> fromTyped(std::string_view typed);

    // The 8 characters, as the state keeps them.
    const std::string& text() const { return text_; }
    // As people read it: KQ7M-4XPD.
    std::string shown() const;
    // Whether the typed text is this code; the comparison takes the same time however
    // much of it is right.
    bool matches(std::string_view typed) const;

    bool operator==(const ClassCode& other) const { return matches(other.text_); }

private:
    explicit ClassCode(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace tolvane
