#pragma once

// The HTTP connection over either stream; included only by the two files that
// instantiate it, one for each stream.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "web/net/game_socket.h"
#include "web/net/http_connection.h"
#include "web/net/watch_socket.h"
#include "web/pages/router.h"

namespace tolvane {

template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Stream&& stream, const ConnectionParts& parts, Peer peer)
        : stream_(std::move(stream)), parts_(parts), counted_(parts.count), peer_(std::move(peer))
    {
    }

    void run()
    {
        if constexpr (IsTls<Stream>) {
            boost::beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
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

    void readNext()
    {
        parser_.emplace();
        parser_->header_limit(MostHeader);
        parser_->body_limit(MostBody);
        boost::beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        boost::beast::http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const boost::beast::error_code& error, std::size_t) {
                if (error == boost::beast::http::error::end_of_stream) return self->shutDown();
                if (error) return;
                self->answer();
            });
    }

    void answer()
    {
        request_ = parser_->release();
        Routed routed = parts_.router.route(request_, peer_, Router::Clock::now());
        if (auto* upgrade = std::get_if<GameUpgrade>(&routed)) {
            serveGame(std::move(stream_), std::move(request_), parts_, std::move(upgrade->session), peer_);
            return;
        }
        if (auto* watch = std::get_if<WatchUpgrade>(&routed)) {
            serveWatch(std::move(stream_), std::move(request_), parts_, watch->classIndex, watch->game);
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
                boost::beast::get_lowest_layer(self->stream_).expires_after(std::chrono::seconds(30));
                self->send(finish());
            });
        });
    }

    void send(HttpResponse answer)
    {
        auto response = std::make_shared<HttpResponse>(std::move(answer));
        response->keep_alive(request_.keep_alive());
        response->prepare_payload();
        if (request_.method() == boost::beast::http::verb::head) {
            // The length of what a GET would bring, without it.
            const std::size_t length = response->body().size();
            response->body().clear();
            response->content_length(length);
        }
        boost::beast::http::async_write(
            stream_, *response,
            [self = this->shared_from_this(), response](const boost::beast::error_code& error, std::size_t) {
                if (error) return;
                if (response->need_eof()) return self->shutDown();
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
    CountedConnection counted_;
    Peer peer_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    HttpRequest request_;
};

template <class Stream>
void serveHttpOn(Stream&& stream, const ConnectionParts& parts, Peer peer)
{
    std::make_shared<HttpConnection<Stream>>(std::move(stream), parts, std::move(peer))->run();
}

}  // namespace tolvane
