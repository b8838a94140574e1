#pragma once

// The HTTP connection over either stream; included only by the two files that
// instantiate it, one for each stream.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "web/net/game_socket.h"
#include "web/net/http_connection.h"
#include "web/pages/router.h"
#include "web/protocol/client_address.h"

namespace tolvane {

template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Stream&& stream, const ConnectionParts& parts, Peer peer, ConnectionPlace place)
        : stream_(std::move(stream)), parts_(parts), place_(std::move(place)), peer_(std::move(peer)),
          opened_(std::chrono::steady_clock::now())
    {
    }

    void run()
    {
        if constexpr (IsTls<Stream>) {
            boost::beast::get_lowest_layer(stream_).expires_after(parts_.rules.requestTime);
            stream_.async_handshake(boost::asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const boost::beast::error_code& error) {
                                        if (!error) self->readNext();
                                    });
        } else {
            readNext();
        }
    }

private:
    static constexpr std::uint32_t MostHeader = 8192;
    static constexpr std::uint64_t MostBody = 8192;
    static constexpr const char* HstsValue = "max-age=31536000";

    void readNext()
    {
        parser_.emplace();
        parser_->header_limit(MostHeader);
        parser_->body_limit(MostBody);
        // The wait for the request counts: a connection that sends nothing is let go.
        boost::beast::get_lowest_layer(stream_).expires_after(parts_.rules.requestTime);
        boost::beast::http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const boost::beast::error_code& error, std::size_t) {
                if (error == boost::beast::http::error::end_of_stream) return self->shutDown();
                if (error) return;
                self->answer();
            });
    }

    // Who sent the request: the connection's address, or behind a trusted proxy the
    // client it names.
    Peer client() const
    {
        if (!parts_.rules.trusted(peer_.address)) return peer_;
        std::vector<std::string_view> forwarded;
        std::vector<std::string_view> forwardedFor;
        for (const auto& field : request_) {
            if (boost::beast::iequals(field.name_string(), "Forwarded")) forwarded.push_back(field.value());
            if (boost::beast::iequals(field.name_string(), "X-Forwarded-For")) forwardedFor.push_back(field.value());
        }
        const std::optional<std::string> behind = forwardedClient(
            forwarded, forwardedFor, [this](const std::string& address) { return parts_.rules.trusted(address); });
        return behind ? Peer{*behind, peer_.tls} : peer_;
    }

    void answer()
    {
        request_ = parser_->release();
        const Peer client = this->client();
        Routed routed = parts_.router.route(request_, client, Router::Clock::now());
        if (auto* upgrade = std::get_if<GameUpgrade>(&routed)) {
            serveGame(std::move(stream_), std::move(request_), parts_, std::move(upgrade->session), client,
                      std::move(place_));
            return;
        }
        if (auto* slow = std::get_if<SlowWork>(&routed)) return answerLater(std::move(slow->work));
        send(std::move(std::get<HttpResponse>(routed)));
    }

    // The work runs on a worker; its response is made and sent back on the event loop.
    void answerLater(std::function<SlowWork::Finish()> work)
    {
        boost::asio::post(parts_.workers, [self = this->shared_from_this(), work = std::move(work)]() mutable {
            SlowWork::Finish finish;
            try {
                finish = work();
            } catch (const std::exception&) {
                const unsigned version = self->request_.version();
                finish = [version] {
                    return plainResponse(version, boost::beast::http::status::internal_server_error,
                                         "The server could not make this page.");
                };
            }
            auto executor = self->stream_.get_executor();
            // The connection goes back whole: it is never let go on the worker.
            boost::asio::post(executor, [self = std::move(self), finish = std::move(finish)] {
                self->send(finish());
            });
        });
    }

    void send(HttpResponse answer)
    {
        response_ = std::make_shared<HttpResponse>(std::move(answer));
        HttpResponse& response = *response_;
        // An old connection takes no more requests, however often they come.
        response.keep_alive(request_.keep_alive() && std::chrono::steady_clock::now() - opened_ < parts_.rules.life);
        if constexpr (IsTls<Stream>) response.set(boost::beast::http::field::strict_transport_security, HstsValue);
        response.prepare_payload();
        if (request_.method() == boost::beast::http::verb::head) {
            // The length of what a GET would bring, without it.
            const std::size_t length = response.body().size();
            response.body().clear();
            response.content_length(length);
        }
        serializer_.emplace(response);
        writeSome();
    }

    // The response goes out a part at a time, each part given the request time, so a big
    // one that keeps moving arrives whole however slow the reader, and a stalled one ends.
    void writeSome()
    {
        boost::beast::get_lowest_layer(stream_).expires_after(parts_.rules.requestTime);
        boost::beast::http::async_write_some(
            stream_, *serializer_, [self = this->shared_from_this()](const boost::beast::error_code& error, std::size_t) {
                if (error) return;
                if (!self->serializer_->is_done()) return self->writeSome();
                const bool last = self->response_->need_eof();
                self->serializer_.reset();
                self->response_.reset();
                if (last) return self->shutDown();
                self->readNext();
            });
    }

    void shutDown()
    {
        if constexpr (IsTls<Stream>) {
            boost::beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](const boost::beast::error_code&) {});
        } else {
            boost::beast::error_code ignored;
            stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        }
    }

    Stream stream_;
    ConnectionParts parts_;
    ConnectionPlace place_;
    Peer peer_;
    std::chrono::steady_clock::time_point opened_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    HttpRequest request_;
    std::shared_ptr<HttpResponse> response_;
    std::optional<boost::beast::http::response_serializer<boost::beast::http::string_body>> serializer_;
};

template <class Stream>
void serveHttpOn(Stream&& stream, const ConnectionParts& parts, Peer peer, ConnectionPlace place)
{
    std::make_shared<HttpConnection<Stream>>(std::move(stream), parts, std::move(peer), std::move(place))->run();
}

}  // namespace tolvane
