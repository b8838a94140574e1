#pragma once

// The HTTP connection and the game's WebSocket, over plain TCP or TLS alike.

#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "web/frame.h"
#include "web/web_server.h"

namespace tolvane {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <class Stream>
inline constexpr bool IsTls = std::is_same_v<Stream, TlsStream>;

// A page's connection to its game: output frames in order, each one's `sent` run when
// written; the input read one frame at a time, the next only once the game has it.
template <class Stream>
class GameSocket : public GameViewer, public std::enable_shared_from_this<GameSocket<Stream>> {
public:
    GameSocket(Stream&& stream, WebServer& server, std::string session, Peer peer)
        : ws_(std::move(stream)), server_(server), session_(std::move(session)), peer_(std::move(peer))
    {
        server_.connectionOpened();
    }
    ~GameSocket() override
    {
        if (game_) game_->detach(*this);
        server_.connectionClosed();
    }

    void run(HttpRequest request)
    {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(30);
        // A page that is gone without a word (a closed lid) is noticed by its pings.
        timeout.idle_timeout = std::chrono::seconds(60);
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(MaxPageFrame);
        ws_.binary(true);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set("X-Content-Type-Options", "nosniff");
        }));
        auto self = this->shared_from_this();
        ws_.async_accept(request, [self](const beast::error_code& error) {
            if (error) return;
            std::string refusal;
            self->game_ = self->server_.join(self->session_, self, self->peer_, refusal);
            if (!self->game_ && !refusal.empty()) self->sendLast(std::move(refusal));
            self->readNext();
        });
    }

    void showOutput(std::string_view bytes, std::function<void()> sent) override
    {
        queue(encodeFrame(FrameType::Output, bytes), std::move(sent));
    }
    void gameEnded(std::string_view reason) override
    {
        game_.reset();
        sendLast(encodeFrame(FrameType::Ended, reason));
    }
    void gameTaken() override
    {
        game_.reset();
        sendLast(encodeFrame(FrameType::Taken));
    }

private:
    void readNext()
    {
        if (gone_) return;
        ws_.async_read(in_, [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
            if (error) {
                self->leave();
                return;
            }
            self->take();
        });
    }

    void take()
    {
        const std::string bytes = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        if (!ws_.got_binary()) return closeFor(websocket::close_code::bad_payload);
        const auto decoded = decodePageFrame(bytes);
        if (!std::holds_alternative<PageFrame>(decoded)) return closeFor(websocket::close_code::policy_error);
        const PageFrame frame = std::get<PageFrame>(decoded);
        if (!game_ || closing_) return readNext();
        if (frame.type == FrameType::Redraw) {
            game_->redraw();
            return readNext();
        }
        game_->type(frame.payload, [self = this->shared_from_this()] { self->readNext(); });
    }

    void leave()
    {
        gone_ = true;
        if (game_) game_->detach(*this);
        game_.reset();
    }

    void closeFor(websocket::close_code code)
    {
        leave();
        if (closeSent_) return;
        closeSent_ = true;
        ws_.async_close(code, [self = this->shared_from_this()](const beast::error_code&) {});
    }

    void queue(std::string frame, std::function<void()> sent)
    {
        if (closing_ || gone_) return;
        out_.emplace_back(std::move(frame), std::move(sent));
        flush();
    }

    // The last frame, then the closing handshake.
    void sendLast(std::string frame)
    {
        if (closing_ || gone_) return;
        out_.emplace_back(std::move(frame), nullptr);
        closing_ = true;
        flush();
    }

    void flush()
    {
        if (writing_ || gone_) return;
        if (out_.empty()) {
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                ws_.async_close(websocket::close_code::normal,
                                [self = this->shared_from_this()](const beast::error_code&) {});
            }
            return;
        }
        writing_ = true;
        ws_.async_write(boost::asio::buffer(out_.front().first),
                        [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                            self->writing_ = false;
                            if (error) {
                                self->out_.clear();
                                self->leave();
                                return;
                            }
                            std::function<void()> sent = std::move(self->out_.front().second);
                            self->out_.pop_front();
                            if (sent) sent();
                            self->flush();
                        });
    }

    websocket::stream<Stream> ws_;
    WebServer& server_;
    std::string session_;
    Peer peer_;
    std::shared_ptr<Game> game_;
    beast::flat_buffer in_;
    std::deque<std::pair<std::string, std::function<void()>>> out_;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool gone_ = false;
};

// One browser connection: requests answered one after another, until it closes or
// becomes a game's WebSocket.
template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Stream&& stream, WebServer& server, Peer peer)
        : stream_(std::move(stream)), server_(server), peer_(std::move(peer))
    {
        server_.connectionOpened();
    }
    ~HttpConnection() { server_.connectionClosed(); }

    void run()
    {
        if constexpr (IsTls<Stream>) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
            stream_.async_handshake(boost::asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const beast::error_code& error) {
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
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                             if (error == http::error::end_of_stream) return self->shutDown();
                             if (error) return;
                             self->answer();
                         });
    }

    void answer()
    {
        HttpRequest request = parser_->release();
        Routed routed = server_.route(request, peer_);
        if (!routed.gameSession.empty()) {
            std::make_shared<GameSocket<Stream>>(std::move(stream_), server_, routed.gameSession, peer_)
                ->run(std::move(request));
            return;
        }
        auto response = std::make_shared<HttpResponse>(std::move(*routed.response));
        response->keep_alive(request.keep_alive());
        response->prepare_payload();
        if (request.method() == http::verb::head) {
            // The length of what a GET would bring, without it.
            const std::size_t length = response->body().size();
            response->body().clear();
            response->content_length(length);
        }
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response](const beast::error_code& error, std::size_t) {
                              if (error) return;
                              if (response->need_eof()) return self->shutDown();
                              self->readNext();
                          });
    }

    void shutDown()
    {
        if constexpr (IsTls<Stream>) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](const beast::error_code&) {});
        } else {
            beast::error_code ignored;
            stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        }
    }

    Stream stream_;
    WebServer& server_;
    Peer peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace tolvane
