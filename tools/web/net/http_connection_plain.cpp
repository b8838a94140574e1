/*
 * Instantiates the HTTP connection for unencrypted streams, forwarding serveHttp() to
 * serveHttpOn().
 */
#include "web/net/http_connection_impl.h"

namespace tolvane {

void serveHttp(PlainStream&& stream, const ConnectionParts& parts, Peer peer, ConnectionPlace place)
{
    serveHttpOn(std::move(stream), parts, std::move(peer), std::move(place));
}

}  // namespace tolvane
