/*
 * Instantiates the game socket for unencrypted streams, by forwarding the PlainStream overload of
 * serveGame() to the template's serveGameOn().
 */
#include "web/net/game_socket_impl.h"

namespace tolvane {

void serveGame(PlainStream&& stream, HttpRequest request, const ConnectionParts& parts, std::string session,
               std::string browser, Peer peer,
               ConnectionPlace place)
{
    serveGameOn(std::move(stream), std::move(request), parts, std::move(session), std::move(browser),
                std::move(peer), std::move(place));
}

}  // namespace tolvane
