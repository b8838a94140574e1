// Every store read from arbitrary file bytes, as the game reads it: a whole game runs
// in-process on a scripted console over a roster, a bank and a Hall of Fame table
// written from the input, so the roster lookup and load, the bank record on the
// problem screen and the table on its screen all go through the text screen.
//
// Input: up to five parts split by the line "##": the keys, then the bytes of
// brennox.ssi, of both banks, of both Hall of Fame tables and of the class's settings
// file. A part that is not there leaves its file missing. Each byte of the keys is one key; 0 and the byte after it
// are a key with that scan code (F1 is 0 and 59), or, for a byte from F0 (hex) up, a
// pause of 4 to 64 seconds with no key. Keys past the first 1024 bytes are dropped.
//
// The game must end either when the keys run out or through the run-time error
// report, never otherwise, and must keep the stored players' names and levels. Each of
// its event lines must keep to their grammar's frame: at most 256 bytes, one newline
// at the end, no other control code, a known first word. With
// TOLVANE_FUZZ_SHOW set, the screens it ends on go to standard error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "game/game_driver.h"
#include "records/class_settings.h"
#include "support/scripted_console.h"

namespace {

using namespace tolvane;
using tolvane::fuzzing::require;

constexpr std::string_view Separator = "\n##\n";

std::vector<std::string_view> parts(std::string_view input)
{
    std::vector<std::string_view> found;
    while (found.size() < 4) {
        const std::size_t at = input.find(Separator);
        if (at == std::string_view::npos)
            break;
        found.push_back(input.substr(0, at));
        input.remove_prefix(at + Separator.size());
    }
    found.push_back(input);
    return found;
}

// The typed name is redrawn whole at each key, and a long one scrolls the screen, so a
// run's time grows with the square of its keys: past this many they only make inputs slow.
constexpr std::size_t MaxKeys = 1024;
// 0 and a byte from here on is a pause with no key, since no scan code is that high.
constexpr std::uint8_t FirstPause = 0xF0;

// The stores use bare file names: the whole run works in one scratch folder.
void enterScratchFolder()
{
    static const bool entered = ::chdir(fuzzing::scratchFolder().c_str()) == 0;
    require(entered, "the scratch folder can be entered");
}

void writeFile(const char* name, std::optional<std::string_view> bytes)
{
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
    if (!bytes)
        return;
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), std::streamsize(bytes->size()));
        require(bool(out), "a store file can be written");
    }
    // Whatever the umask, so that the settings file is one the game goes by.
    std::filesystem::permissions(name, std::filesystem::perms(0644), ignored);
}

// Checks each event line as the game sends it.
class CheckedEvents final : public EventSink {
public:
    void send(std::string_view line) override
    {
        require(line.size() <= GameEvents::MostBytes, "an event line has at most 256 bytes");
        require(!line.empty() && line.back() == '\n', "an event line ends with a newline");
        for (char c : line.substr(0, line.size() - 1))
            require(std::uint8_t(c) >= 0x20 && c != 0x7F, "an event line holds no control code");
        const std::string_view word = line.substr(0, line.find_first_of(" \n"));
        bool known = false;
        for (std::string_view w : {"wait", "choice", "signin", "problem", "try", "rank", "reset", "end"})
            known = known || word == w;
        require(known, "an event line begins with a known word");
    }
};

std::string readFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A game changes only the map and the score of a stored player, or retires the player
// by the name: every whole record of the roster as written keeps its name or has the
// retired name, and keeps its level.
void requireStoredPlayersKept(std::string_view before, std::string_view after)
{
    constexpr std::size_t RecordLength = 212;
    constexpr std::size_t NameWidth = 30;
    constexpr std::size_t LevelAt = RecordLength - 1;
    const std::string retired = std::string("----------") + std::string(NameWidth - 10, ' ');
    for (std::size_t at = 0; at + RecordLength <= before.size(); at += RecordLength) {
        require(at + RecordLength <= after.size(), "a stored player stays in the roster");
        const std::string_view nameAfter = after.substr(at, NameWidth);
        require(nameAfter == before.substr(at, NameWidth) || nameAfter == retired,
                "a stored player keeps the name or is retired");
        require(after[at + LevelAt] == before[at + LevelAt], "a stored player keeps the level");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enterScratchFolder();
    const std::vector<std::string_view> part = parts(std::string_view(reinterpret_cast<const char*>(data), size));
    auto partAt = [&](std::size_t i) { return i < part.size() ? std::optional(part[i]) : std::nullopt; };
    writeFile("brennox.ssi", partAt(1));
    writeFile("bnlvl34.dat", partAt(2));
    writeFile("bnlvl56.dat", partAt(2));
    writeFile("bnlvl34.scr", partAt(3));
    writeFile("bnlvl56.scr", partAt(3));
    writeFile(ClassSettings::FileName, partAt(4));

    testing::ScriptedConsole console;
    console.setInteractive(true);
    const std::string_view keys = part[0].substr(0, MaxKeys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '\0' || i + 1 == keys.size()) {
            console.key(std::uint8_t(keys[i]));
            continue;
        }
        const auto next = std::uint8_t(keys[++i]);
        if (next >= FirstPause)
            console.wait((next - FirstPause + 1) * 4);
        else
            console.scan(next);
    }
    int status = 0;
    try {
        CheckedEvents events;
        status = GameDriver(console, {}, {&events, true}).run();
    } catch (const testing::ProcessReplaced&) {
        // ESC at the name prompt hands over to the companion program: the game's end.
    }
    if (std::getenv("TOLVANE_FUZZ_SHOW")) {
        // For looking into one input: the screens at each report's key wait and the last.
        for (const std::string& shown : console.acknowledgements)
            std::fprintf(stderr, "%s--\n", shown.c_str());
        for (int r = 1; r <= TextScreen::Rows; ++r)
            std::fprintf(stderr, "%s\n", console.row(r).c_str());
        std::fprintf(stderr, "status %d\n", status);
    }
    require(status == 0 || status == 255, "the game ends when the keys run out or through the report");
    if (const auto roster = partAt(1))
        requireStoredPlayersKept(*roster, readFile("brennox.ssi"));
    require(status == 0 || console.acknowledgements.size() == 1, "a report is shown once");
    return 0;
}
