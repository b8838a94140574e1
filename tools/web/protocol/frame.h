#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tolvane {

// One WebSocket message between the page and the server: a type byte, then its payload.
enum class FrameType : std::uint8_t {
    Input = 0x01,    // page -> server: bytes typed into the game's terminal
    Output = 0x02,   // server -> page: bytes the game wrote to its terminal
    Ended = 0x03,    // server -> page: the game is over; payload: the reason
    Refused = 0x04,  // server -> page: no game; payload: why ("full")
    Taken = 0x05,    // server -> page: another connection of the session has the game
    Redraw = 0x06,   // page -> server: draw the whole screen again
    State = 0x07,    // server -> page: what the game waits for, in lines
    Watched = 0x08,  // server -> page: "1" while a teacher watches, "0" once none does
};

// The longest message the page may send, type byte included.
inline constexpr std::size_t MaxPageFrame = 4096;

std::string encodeFrame(FrameType type, std::string_view payload = {});

struct PageFrame {
    FrameType type;
    std::string_view payload;  // into the decoded bytes
};

enum class FrameFault {
    Empty,        // no type byte
    UnknownType,  // not a type the page sends
    TooLong,      // over MaxPageFrame
};

// A message from the page: only INPUT and REDRAW come that way.
std::variant<PageFrame, FrameFault> decodePageFrame(std::string_view bytes);

}  // namespace tolvane
