/*
 * Builds the JSON of a class's games by appending to one string. Texts go through jsonString,
 * which adds the quotes, while numbers, true, false and null go in bare. A game without a
 * signed-in player still gets the full set of keys, with null or 0 for the player's values, so
 * each entry has the same shape.
 */
#include "web/pages/now_playing.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "records/level.h"

namespace tolvane {

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then pass for a
        // control code. This way UTF-8 bytes go through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f || c == '<' || c == '>' || c == '&') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(byte));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string nowPlayingJson(std::string_view className, const std::vector<LiveGame>& games,
                           GameStatus::Clock::time_point now)
{
    std::string out = "{\"class\":" + jsonString(className) + ",\"games\":[";
    bool first = true;
    for (const LiveGame& game : games) {
        const GameStatus& status = game.status;
        if (!std::exchange(first, false)) out += ',';
        out += "{\"game\":" + std::to_string(game.number);
        out += ",\"doing\":" + jsonString(status.doing());
        if (status.signedIn) {
            // A code that names no level gives an empty optional and shows as "?".
            const std::optional<Level> level = Level::ofCode(status.level);
            out += ",\"name\":" + jsonString(status.name);
            out += ",\"level\":" + jsonString(level ? level->label() : std::string_view("?"));
        } else {
            out += ",\"name\":null,\"level\":null";
        }
        out += ",\"problem\":" + (status.signedIn && status.problem > 0 ? std::to_string(status.problem) : "null");
        out += ",\"tries\":" + std::to_string(status.signedIn ? status.tries : 0);
        out += ",\"points\":" + std::to_string(status.signedIn ? status.points : 0);
        // A last key stamped later than now gives a negative count, which is sent as 0.
        const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - status.lastKey).count();
        out += ",\"idleSeconds\":" + std::to_string(idle > 0 ? idle : 0);
        out += std::string(",\"connected\":") + (status.connected ? "true" : "false");
        out += std::string(",\"watched\":") + (game.watched ? "true" : "false") + "}";
    }
    return out + "]}";
}

}  // namespace tolvane
