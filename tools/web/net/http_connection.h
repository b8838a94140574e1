#pragma once

#include "web/net/connection_parts.h"
#include "web/net/streams.h"
#include "web/protocol/peer.h"

namespace tolvane {

// Serves one browser's connection (after its TLS handshake): requests answered one
// after another until it closes or becomes the WebSocket of its session's game.
void serveHttp(PlainStream&& stream, const ConnectionParts& parts, Peer peer, ConnectionPlace place);
void serveHttp(TlsStream&& stream, const ConnectionParts& parts, Peer peer, ConnectionPlace place);

}  // namespace tolvane
