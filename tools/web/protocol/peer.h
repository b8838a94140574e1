#pragma once

#include <string>

namespace tolvane {

// Who a request comes from.
struct Peer {
    std::string address;
    bool tls = false;
};

}  // namespace tolvane
