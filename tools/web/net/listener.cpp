#include "web/net/listener.h"

#include <utility>

#include "web/net/http_connection.h"

namespace tolvane {

namespace net = boost::asio;
using tcp = net::ip::tcp;

Listener::Listener(net::io_context& io, ListenSettings settings, ConnectionParts parts)
    : settings_(std::move(settings)), parts_(std::move(parts)), acceptor_(io)
{
}

std::optional<std::string> Listener::listen()
{
    if (settings_.tls()) {
        tls_.emplace(net::ssl::context::tls_server);
        tls_->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                          net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 |
                          net::ssl::context::single_dh_use);
        boost::system::error_code error;
        tls_->use_certificate_chain_file(settings_.tlsCertificate.string(), error);
        if (error)
            return settings_.tlsCertificate.string() + ": cannot use the certificate (" + error.message() + ")";
        tls_->use_private_key_file(settings_.tlsKey.string(), net::ssl::context::pem, error);
        if (error) return settings_.tlsKey.string() + ": cannot use the private key (" + error.message() + ")";
    }
    boost::system::error_code error;
    const tcp::endpoint endpoint(net::ip::make_address(settings_.address, error), settings_.port);
    if (error) return settings_.address + ": not an address (" + error.message() + ")";
    const std::string where = settings_.address + ":" + std::to_string(settings_.port);
    acceptor_.open(endpoint.protocol(), error);
    if (error) return where + ": " + error.message();
    acceptor_.set_option(net::socket_base::reuse_address(true), error);
    acceptor_.bind(endpoint, error);
    if (error) return where + ": " + error.message();
    acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) return where + ": " + error.message();
    return std::nullopt;
}

std::string Listener::url() const
{
    boost::system::error_code error;
    const tcp::endpoint endpoint = acceptor_.local_endpoint(error);
    std::string host = endpoint.address().to_string();
    if (endpoint.address().is_v6()) host = "[" + host + "]";
    return std::string(settings_.tls() ? "https://" : "http://") + host + ":" + std::to_string(endpoint.port()) +
           settings_.basePath + "/";
}

void Listener::start()
{
    accept();
}

void Listener::stop()
{
    stopped_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

void Listener::accept()
{
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        if (error == net::error::operation_aborted || stopped_) return;
        if (!error && !parts_.count->full()) {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            Peer peer{socket.remote_endpoint(ignored).address().to_string(), settings_.tls()};
            if (tls_) {
                serveHttp(TlsStream(std::move(socket), *tls_), parts_, std::move(peer));
            } else {
                serveHttp(PlainStream(std::move(socket)), parts_, std::move(peer));
            }
        }
        accept();
    });
}

}  // namespace tolvane
