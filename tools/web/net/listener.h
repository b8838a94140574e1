#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "web/net/connection_parts.h"

namespace tolvane {

struct ListenSettings {
    std::string address;  // an IPv4 or IPv6 address, without brackets
    unsigned short port = 0;
    std::string basePath;
    std::filesystem::path tlsCertificate;  // none: plain HTTP
    std::filesystem::path tlsKey;

    bool tls() const { return !tlsCertificate.empty(); }
};

// The listening socket: each connection it accepts, while the limits have room for its
// address, is served over plain TCP or TLS. When the descriptors run out it waits a
// moment before it accepts again, rather than spinning on the same error.
class Listener {
public:
    Listener(boost::asio::io_context& io, ListenSettings settings, ConnectionParts parts);

    // Opens the socket (and readies TLS); the reason when it cannot.
    std::optional<std::string> listen();
    // Reads the certificate and its key again from their files (a renewal), for the
    // connections from now on; the reason when they cannot be used, and then the ones in
    // use stay.
    std::optional<std::string> reloadCertificate();
    // The pages' address, once listening.
    std::string url() const;
    // Accepts connections until stopped.
    void start();
    void stop();

private:
    void accept();
    std::optional<std::string> loadCertificate(boost::asio::ssl::context& tls) const;
    void take(boost::asio::ip::tcp::socket socket);

    ListenSettings settings_;
    ConnectionParts parts_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::optional<boost::asio::ssl::context> tls_;
    boost::asio::steady_timer pause_;
    bool stopped_ = false;
};

}  // namespace tolvane
