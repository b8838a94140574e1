#pragma once

#include <string>

namespace tolvane {

// Who a request comes from, and whether the browser reached the server over TLS (its
// own connection's, or the one a trusted proxy took in).
struct Peer {
    std::string address;
    bool tls = false;
};

}  // namespace tolvane
