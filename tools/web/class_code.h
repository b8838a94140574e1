#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The code a child types to join a class: 8 characters of an alphabet with no two
// that look alike, shown as two groups of four (KQ7M-4XPD).
class ClassCode {
public:
    static constexpr std::string_view Alphabet = "34679ACDEFHJKMNPQRTWXY";
    static constexpr std::size_t Length = 8;

    // A new code from the system's random source.
    static ClassCode random();
    // The code typed: any case, blanks and hyphens anywhere; none when it is no code.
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
