/*
 * Instantiates the watch template for plain TCP, keeping the WebSocket templates out of callers'
 * builds.
 */
#include "web/net/watch_socket_impl.h"

namespace tolvane {

void serveWatch(PlainStream&& stream, HttpRequest request, const ConnectionParts& parts, std::size_t classIndex,
                unsigned game, ConnectionPlace place)
{
    serveWatchOn(std::move(stream), std::move(request), parts, classIndex, game, std::move(place));
}

}  // namespace tolvane
