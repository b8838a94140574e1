#pragma once

#include <cstddef>

#include "web/net/connection_parts.h"
#include "web/net/streams.h"
#include "web/pages/responses.h"
#include "web/protocol/peer.h"

namespace tolvane {

// Makes the connection a teacher's watch of the class's game `game`, upgraded by
// `request`: the game's output goes out as the child's page gets it, read-only. What
// the teacher's page sends is read and let go, never typed into the game.
void serveWatch(PlainStream&& stream, HttpRequest request, const ConnectionParts& parts, std::size_t classIndex,
                unsigned game, ConnectionPlace place);
void serveWatch(TlsStream&& stream, HttpRequest request, const ConnectionParts& parts, std::size_t classIndex,
                unsigned game, ConnectionPlace place);

}  // namespace tolvane
