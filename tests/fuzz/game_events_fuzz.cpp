// What the class server reads of its games' events pipe: the input's first byte sets
// where the bytes are cut into reads, and the reads go through the line splitter, the
// parser and a game's status, as the server takes them.
//
// What must hold: a line is never empty, has no newline and is within the limit; a
// parsed wait's kind and F1 action are small words and a choice's key one plain
// character; every text kept (a name, a label) is sound UTF-8 with no control code; the
// page's STATE has no control code but the newlines between its lines, of which it has
// at most one a choice.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "web/protocol/game_event.h"
#include "web/protocol/game_status.h"

namespace {

using tolvane::fuzzing::require;

bool smallWord(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Sound UTF-8 with no C0, DEL or C1 code.
bool shownText(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto first = static_cast<unsigned char>(text[at]);
        if (first < 0x20 || first == 0x7f) return false;
        std::size_t length = first < 0x80 ? 1 : first < 0xc2 ? 0 : first < 0xe0 ? 2 : first < 0xf0 ? 3 : first < 0xf5 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        std::uint32_t value = length == 1 ? first : first & (0xff >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xc0) != 0x80) return false;
            value = (value << 6) | (next & 0x3f);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < least[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
        if (value >= 0x80 && value < 0xa0) return false;
        at += length;
    }
    return true;
}

void checkEvent(const tolvane::GameEvent& event)
{
    if (const auto* wait = std::get_if<tolvane::WaitEvent>(&event)) {
        require(smallWord(wait->kind), "a wait's kind is a small word");
        require(wait->f1.empty() || smallWord(wait->f1), "F1's action is a small word");
    } else if (const auto* choice = std::get_if<tolvane::ChoiceEvent>(&event)) {
        require(choice->key.size() == 1 && std::isalnum(static_cast<unsigned char>(choice->key[0])),
                "a choice's key is one plain character");
        require(!choice->label.empty() && shownText(choice->label), "a choice's label is sound text");
    } else if (const auto* signIn = std::get_if<tolvane::SignInEvent>(&event)) {
        require(shownText(signIn->name), "a name is sound text");
    }
}

void checkState(const std::string& state)
{
    if (state.empty()) return;
    require(state.starts_with("wait "), "a STATE begins with its wait");
    const auto lines = std::count(state.begin(), state.end(), '\n');
    require(lines <= std::ptrdiff_t(tolvane::GameStatus::MostChoices), "a STATE has a line a choice at most");
    for (char c : state) {
        const auto byte = static_cast<unsigned char>(c);
        require(c == '\n' || (byte >= 0x20 && byte != 0x7f), "a STATE has no control code but its newlines");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t step = std::size_t(data[0]) + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The whole input as one line, too.
    if (const auto event = tolvane::parseGameEvent(bytes)) checkEvent(*event);

    tolvane::EventLines lines;
    tolvane::GameStatus status;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        for (const std::string& line : lines.take(bytes.substr(at, step))) {
            require(!line.empty(), "no empty line is given");
            require(line.find('\n') == std::string::npos, "a line has no newline");
            require(line.size() < tolvane::EventLines::MaxLine, "a line is within the limit with its newline");
            const auto event = tolvane::parseGameEvent(line);
            if (!event) continue;
            checkEvent(*event);
            status.apply(*event);
            checkState(status.stateText(".-/:"));
            require(shownText(status.name), "the status's name is sound text");
        }
    }
    return 0;
}
