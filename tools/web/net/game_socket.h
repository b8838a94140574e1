#pragma once

#include <string>

#include "web/net/connection_parts.h"
#include "web/net/streams.h"
#include "web/pages/responses.h"
#include "web/protocol/peer.h"

namespace tolvane {

// Makes the connection the WebSocket of the session's game, upgraded by `request`:
// the game's output goes out in frames, in order, each once the last is written; the
// page's input is read a frame at a time, the next only once the game has taken it.
// `browser` is the browser cookie the server knows the page by, or empty.
void serveGame(PlainStream&& stream, HttpRequest request, const ConnectionParts& parts, std::string session,
               std::string browser, Peer peer,
               ConnectionPlace place);
void serveGame(TlsStream&& stream, HttpRequest request, const ConnectionParts& parts, std::string session,
               std::string browser, Peer peer,
               ConnectionPlace place);

}  // namespace tolvane
