#include "game/game_events.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "console/code_page.h"
#include "records/level.h"

namespace tolvane {

namespace {

const char* waitText(Awaited awaited)
{
    switch (awaited) {
    case Awaited::Key: return "wait key";
    case Awaited::Name: return "wait name";
    case Awaited::Level: return "wait level";
    case Awaited::Answer: return "wait answer f1=skip";
    case Awaited::YesNo: return "wait yesno";
    case Awaited::Hall: return "wait hall";
    case Awaited::HallWithReset: return "wait hall f1=reset";
    case Awaited::Reset: return "wait reset";
    }
    return "wait key";
}

const char* outcomeText(TryOutcome outcome)
{
    switch (outcome) {
    case TryOutcome::Right: return "right";
    case TryOutcome::Wrong: return "wrong";
    case TryOutcome::Skipped: return "skipped";
    }
    return "wrong";
}

// A damaged record's level byte names no level: it is told as "?", never as itself.
std::string levelField(char code)
{
    return Level::ofCode(code) ? std::string(1, code) : "?";
}

// A score is a single holding a whole number; a damaged record's that is none is 0.
std::string scoreField(float score)
{
    if (!std::isfinite(score)) return "0";
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", double(std::trunc(score)) + 0.0);
    return text;
}

}  // namespace

std::string GameEvents::nameField(std::string_view codes)
{
    std::string field;
    for (char c : codes) {
        const auto code = std::uint8_t(c);
        if (code < 0x20 || code == 0x7F) continue;
        field += encodeUtf8(glyphOf(code));
    }
    return field;
}

void GameEvents::send(std::string line)
{
    if (sink_ == nullptr) return;
    // Only a name, always the last field, makes a line long: it is cut where a
    // character begins.
    if (line.size() > MostBytes - 1) {
        std::size_t cut = MostBytes - 1;
        while (cut > 0 && (std::uint8_t(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    line += '\n';
    sink_->send(line);
}

void GameEvents::waitFor(Awaited awaited) { send(waitText(awaited)); }

void GameEvents::choice(char key, std::string_view label)
{
    send("choice " + std::string(1, key) + " " + std::string(label));
}

void GameEvents::signedIn(char level, float score, std::string_view name)
{
    send("signin " + levelField(level) + " " + scoreField(score) + " " + nameField(name));
}

void GameEvents::problem(int number) { send("problem " + std::to_string(number)); }

void GameEvents::tried(int tryNumber, TryOutcome outcome, int points)
{
    send("try " + std::to_string(tryNumber) + " " + outcomeText(outcome) + " " + std::to_string(points));
}

void GameEvents::ranked(int rank) { send("rank " + std::to_string(rank)); }

void GameEvents::hallReset(char level) { send("reset " + levelField(level)); }

void GameEvents::end() { send("end"); }

}  // namespace tolvane
