/*
 * Opens the listening port, with TLS if the settings ask for it, and hands each admitted
 * connection to serveHttp(). listen() must succeed before start() or url() is of use; from then on
 * accept() renews itself after each connection, and take() decides whether the new socket gets a
 * place. Handlers capture the bare `this`, so the listener must outlive them, even after stop().
 * Failures to set up come back as a message, and an empty optional means success.
 */
#include "web/net/listener.h"

#include <openssl/ssl.h>

#include <cerrno>
#include <utility>

#include "web/net/http_connection.h"
#include "web/state/event_log.h"

namespace tolvane {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Forward secrecy and authenticated encryption only: ECDHE with AES-GCM or
// ChaCha20-Poly1305 under TLS 1.2, and TLS 1.3's own suites, which are all such.
constexpr const char* Tls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* Tls13Suites = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

// How long the accept loop rests when the system has no descriptor to give.
constexpr std::chrono::milliseconds OutOfDescriptorsRest{200};

std::string_view refusalOf(ConnectionLimits::Admission admission)
{
    switch (admission) {
    case ConnectionLimits::Admission::HostFull: return "too many connections from this address";
    case ConnectionLimits::Admission::NetworkFull: return "too many connections from this network";
    case ConnectionLimits::Admission::ServerFull: return "the server has all the connections it takes";
    case ConnectionLimits::Admission::Admitted: break;
    }
    return {};
}

}  // namespace

Listener::Listener(net::io_context& io, ListenSettings settings, ConnectionParts parts)
    : settings_(std::move(settings)), parts_(std::move(parts)), acceptor_(io), pause_(io)
{
}

// Works on whichever context it is given, so reloadCertificate() can try the files on a spare one.
std::optional<std::string> Listener::loadCertificate(net::ssl::context& tls) const
{
    boost::system::error_code error;
    tls.use_certificate_chain_file(settings_.tlsCertificate.string(), error);
    if (error) return settings_.tlsCertificate.string() + ": cannot use the certificate (" + error.message() + ")";
    // The key follows the chain because OpenSSL checks a new key against a certificate of its kind
    // already loaded; in the other order a renewed key would be held up to the old certificate.
    tls.use_private_key_file(settings_.tlsKey.string(), net::ssl::context::pem, error);
    if (error) return settings_.tlsKey.string() + ": cannot use the private key (" + error.message() + ")";
    if (SSL_CTX_check_private_key(tls.native_handle()) != 1)
        return settings_.tlsKey.string() + ": is not the certificate's private key";
    return std::nullopt;
}

std::optional<std::string> Listener::reloadCertificate()
{
    // Without TLS there is nothing to reload, which counts as success.
    if (!tls_) return std::nullopt;
    // Tried on a context of its own first, so that a renewal half done leaves the one in use.
    net::ssl::context trial(net::ssl::context::tls_server);
    if (auto failed = loadCertificate(trial)) return failed;
    return loadCertificate(*tls_);
}

std::optional<std::string> Listener::listen()
{
    if (settings_.tls()) {
        tls_.emplace(net::ssl::context::tls_server);
        tls_->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                          net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 |
                          net::ssl::context::single_dh_use);
        SSL_CTX* context = tls_->native_handle();
        if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_cipher_list(context, Tls12Ciphers) != 1 || SSL_CTX_set_ciphersuites(context, Tls13Suites) != 1)
            return std::string("TLS cannot be set to its ciphers");
        SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
        // An idle connection keeps no read or write buffer of its own.
        SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
        // Loaded before the port is opened, so a bad certificate or key stops the start with no
        // client having connected.
        if (auto failed = loadCertificate(*tls_)) return failed;
    }
    boost::system::error_code error;
    const tcp::endpoint endpoint(net::ip::make_address(settings_.address, error), settings_.port);
    if (error) return settings_.address + ": not an address (" + error.message() + ")";
    const std::string where = settings_.address + ":" + std::to_string(settings_.port);
    acceptor_.open(endpoint.protocol(), error);
    if (error) return where + ": " + error.message();
    // Must come before bind to have effect: it lets a restarted server take its port while old
    // connections linger in TIME_WAIT.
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
    // Set before the cancel and the close, so a handler that was already due to run sees it and
    // does not accept again. Connections handed on earlier are left running.
    stopped_ = true;
    pause_.cancel();
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

void Listener::accept()
{
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        // Told by value first: nothing that may want a descriptor of its own runs while
        // there is none (an accept's errors are the system's numbers).
        const int number = error.value();
        // A connection that cannot be accepted stays in the system's queue, so an immediate retry
        // would fail again at once and spin the loop; the rest holds it to about five tries a
        // second.
        if (!stopped_ && (number == EMFILE || number == ENFILE || number == ENOBUFS || number == ENOMEM)) {
            pause_.expires_after(OutOfDescriptorsRest);
            pause_.async_wait([this](const boost::system::error_code& waited) {
                if (!waited && !stopped_) accept();
            });
            return;
        }
        // Other errors, such as a client that gave up before it was accepted, fall through to the
        // next accept.
        if (error == net::error::operation_aborted || stopped_) return;
        if (!error) take(std::move(socket));
        accept();
    });
}

void Listener::take(tcp::socket socket)
{
    boost::system::error_code ignored;
    const tcp::endpoint remote = socket.remote_endpoint(ignored);
    // The peer has already gone, and without its address no limit can be applied.
    if (ignored) return;
    const std::string address = normalAddress(remote.address().to_string()).value_or(remote.address().to_string());
    const bool proxy = parts_.rules.trusted(address);
    AddressKeys where = addressKeys(address);
    ConnectionLimits::Admission admission = parts_.limits->admit(where, proxy);
    // Only a full server leads here: a host or network over its own limit is refused without
    // costing another connection its place, and a trusted proxy does not displace anyone.
    if (admission == ConnectionLimits::Admission::ServerFull && !proxy) {
        // A place of the network that holds most, from one of its waiting connections.
        if (const std::optional<std::string> fullest = parts_.limits->fullestAbove(where);
            fullest && parts_.idle->closeOne(*fullest)) {
            // The closed connection keeps its place object until the handler of its aborted read
            // or handshake has run, so the newcomer is counted by this call instead of by asking
            // admit() again.
            parts_.limits->admitInPlace(where);
            admission = ConnectionLimits::Admission::Admitted;
        }
    }
    if (admission != ConnectionLimits::Admission::Admitted) {
        parts_.log.refused({}, address, refusalOf(admission), std::chrono::steady_clock::now());
        return;  // the socket closes as it goes
    }
    // Made only after admission, and passed along with the connection through HTTP and any
    // WebSocket it becomes. `where` is moved from here, so it must not be used below.
    auto place = std::make_unique<CountedConnection>(parts_.limits, std::move(where), proxy);
    // Sends small writes, such as single game frames, at once instead of holding them back to be
    // merged; a failure here only costs speed.
    socket.set_option(tcp::no_delay(true), ignored);
    Peer peer{address, settings_.tls()};
    // serveHttp() starts asynchronous work and returns, so a slow client does not hold up the
    // accept loop.
    if (tls_) {
        serveHttp(TlsStream(std::move(socket), *tls_), parts_, std::move(peer), std::move(place));
    } else {
        serveHttp(PlainStream(std::move(socket)), parts_, std::move(peer), std::move(place));
    }
}

}  // namespace tolvane
