/*
 * Joins a type byte and its payload into one message, and splits a page's message back, refusing
 * types the page does not send.
 */
#include "web/protocol/frame.h"

namespace tolvane {

std::string encodeFrame(FrameType type, std::string_view payload)
{
    std::string frame;
    frame.reserve(payload.size() + 1);
    frame.push_back(char(type));
    frame.append(payload);
    return frame;
}

std::variant<PageFrame, FrameFault> decodePageFrame(std::string_view bytes)
{
    if (bytes.empty()) return FrameFault::Empty;
    if (bytes.size() > MaxPageFrame) return FrameFault::TooLong;
    const auto type = FrameType(std::uint8_t(bytes.front()));
    if (type != FrameType::Input && type != FrameType::Redraw) return FrameFault::UnknownType;
    // No copy is made, so the caller's bytes must outlive the returned frame.
    return PageFrame{type, bytes.substr(1)};
}

}  // namespace tolvane
