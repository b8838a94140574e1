#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tolvane {

// One poll's result: empty, one character, or code 0 and a PC scan code.
class KeyPress {
public:
    KeyPress() = default;
    static KeyPress character(std::uint8_t code) { return KeyPress(std::string(1, char(code))); }
    static KeyPress scan(std::uint8_t scanCode) { return KeyPress(std::string{'\0', char(scanCode)}); }

    bool empty() const { return text_.empty(); }
    std::uint8_t firstCode() const { return text_.empty() ? 0 : std::uint8_t(text_.front()); }
    std::uint8_t lastCode() const { return text_.empty() ? 0 : std::uint8_t(text_.back()); }
    const std::string& text() const { return text_; }

    bool operator==(const KeyPress&) const = default;

private:
    explicit KeyPress(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// PC scan codes of the keys without a character code.
namespace ScanCode {
inline constexpr std::uint8_t Nul = 3;  // Ctrl-@ (NUL)
inline constexpr std::uint8_t ShiftTab = 15;
inline constexpr std::uint8_t F1 = 59;  // F2-F10 follow: 60-68
inline constexpr std::uint8_t F11 = 133;
inline constexpr std::uint8_t F12 = 134;
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PageUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PageDown = 81;
inline constexpr std::uint8_t Insert = 82;
inline constexpr std::uint8_t Delete = 83;
}  // namespace ScanCode

// The scan code of function key n, F1-F12.
constexpr std::uint8_t functionKeyScan(int n)
{
    if (n <= 10) return std::uint8_t(ScanCode::F1 + n - 1);
    return n == 11 ? ScanCode::F11 : ScanCode::F12;
}

}  // namespace tolvane
