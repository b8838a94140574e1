#pragma once

// The HTTP connection over either stream; included only by the two files that
// instantiate it, one for each stream.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "web/net/game_socket.h"
#include "web/net/http_connection.h"
#include "web/net/parts_buffer.h"
#include "web/net/watch_socket.h"
#include "web/pages/router.h"
#include "web/protocol/client_address.h"
#include "web/state/event_log.h"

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
            // Each handshake under way holds its engine's buffers: a flood of them that
            // never finish is held to the limits, and the connection past them closed.
            if (!place_->startHandshake()) {
                parts_.log.refused({}, peer_.address, "too many TLS handshakes at once", std::chrono::steady_clock::now());
                return;
            }
            boost::beast::get_lowest_layer(stream_).expires_after(parts_.rules.requestTime);
            waitIdle();
            stream_.async_handshake(boost::asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const boost::beast::error_code& error) {
                                        self->busyAgain();
                                        self->place_->endHandshake();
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
    // A streamed answer's part must be written within this.
    static constexpr std::chrono::seconds PartTime{30};

    void readNext()
    {
        parser_.emplace();
        parser_->header_limit(MostHeader);
        parser_->body_limit(MostBody);
        // The wait for the request counts: a connection that sends nothing is let go.
        boost::beast::get_lowest_layer(stream_).expires_after(parts_.rules.requestTime);
        waitIdle();
        boost::beast::http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const boost::beast::error_code& error, std::size_t) {
                self->busyAgain();
                if (error == boost::beast::http::error::end_of_stream) return self->shutDown();
                if (error) return;
                self->answer();
            });
    }

    // While it waits for a request, the connection may be closed for a newcomer.
    void waitIdle()
    {
        if (idle_) return;
        idle_ = parts_.idle->add(place_->where().network, [weak = this->weak_from_this()] {
            if (auto self = weak.lock()) {
                self->idle_.reset();
                boost::beast::error_code ignored;
                boost::beast::get_lowest_layer(self->stream_).socket().close(ignored);
            }
        });
    }
    void busyAgain()
    {
        if (idle_) parts_.idle->remove(place_->where().network, *idle_);
        idle_.reset();
    }

    // Who sent the request, and over what: the connection, or behind a trusted proxy the
    // client and scheme it names.
    Peer client() const
    {
        ForwardingHeaders headers;
        for (const auto& field : request_) {
            if (boost::beast::iequals(field.name_string(), "Forwarded")) headers.forwarded.push_back(field.value());
            if (boost::beast::iequals(field.name_string(), "X-Forwarded-For"))
                headers.forwardedFor.push_back(field.value());
            if (boost::beast::iequals(field.name_string(), "X-Forwarded-Proto"))
                headers.forwardedProto.push_back(field.value());
        }
        return requestPeer(peer_, headers, [this](const std::string& address) { return parts_.rules.trusted(address); });
    }

    void answer()
    {
        request_ = parser_->release();
        const Peer client = this->client();
        Routed routed = parts_.router.route(request_, client, Router::Clock::now());
        if (auto* upgrade = std::get_if<GameUpgrade>(&routed)) {
            serveGame(std::move(stream_), std::move(request_), parts_, std::move(upgrade->session),
                      std::move(upgrade->browser), client,
                      std::move(place_));
            return;
        }
        if (auto* watch = std::get_if<WatchUpgrade>(&routed)) {
            serveWatch(std::move(stream_), std::move(request_), parts_, watch->classIndex, watch->game,
                       std::move(place_));
            return;
        }
        if (auto* slow = std::get_if<SlowWork>(&routed)) return answerLater(std::move(slow->work));
        if (auto* streamed = std::get_if<StreamedWork>(&routed)) return stream(std::move(*streamed));
        send(std::move(std::get<HttpResponse>(routed)));
    }

    // The work runs on a worker; its response is made and sent back on the event loop.
    void answerLater(std::function<SlowWork::Finish()> work)
    {
        if (parts_.count->slowWork >= ConnectionCount::MostSlowWork) return sendBusy();
        ++parts_.count->slowWork;
        // The request's time is over; the work has a part's time to give its answer.
        boost::beast::get_lowest_layer(stream_).expires_after(PartTime);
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
                --self->parts_.count->slowWork;
                self->send(finish());
            });
        });
    }

    void sendBusy()
    {
        HttpResponse busy = plainResponse(request_.version(), boost::beast::http::status::service_unavailable,
                                          "The server is busy with other teachers' pages; try again in a moment.");
        busy.set(boost::beast::http::field::retry_after, "5");
        send(std::move(busy));
    }

    // The body is written on a worker and sent a part at a time, each only once the one
    // before is written, so a large report never lies in memory whole; one that fits a
    // part goes as an ordinary response. A HEAD request gets the length, counted.
    void stream(StreamedWork streamed)
    {
        if (parts_.count->slowWork >= ConnectionCount::MostSlowWork) return sendBusy();
        ++parts_.count->slowWork;
        boost::beast::get_lowest_layer(stream_).expires_after(PartTime);
        auto self = this->shared_from_this();
        auto head = std::make_shared<StreamedWork>(std::move(streamed));
        boost::asio::post(parts_.workers, [self, head] {
            const bool counting = self->request_.method() == boost::beast::http::verb::head;
            std::size_t length = 0;
            PartsBuffer parts([&](std::string part) {
                length += part.size();
                return counting || self->sendPartFromWorker(head, std::move(part));
            });
            std::string failure;
            bool gone = false;
            try {
                std::ostream out(&parts);
                out.exceptions(std::ios::badbit);
                head->work(out);
            } catch (const PartsBuffer::BrowserGone&) {
                gone = true;
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "the report's writer failed";
            }
            length += parts.rest().size();
            boost::asio::post(self->stream_.get_executor(), [self, head, started = parts.started() && !counting,
                                                             rest = std::move(parts.rest()), failure, gone, counting,
                                                             length]() mutable {
                --self->parts_.count->slowWork;
                self->endStream(*head, started, std::move(rest), failure, gone, counting, length);
            });
        });
    }

    // On a worker: hands a part to the loop and waits until it is written; false when it
    // could not be (the browser is gone, or the server is stopping).
    bool sendPartFromWorker(const std::shared_ptr<StreamedWork>& head, std::string part)
    {
        auto written = std::make_shared<std::promise<bool>>();
        std::future<bool> done = written->get_future();
        auto& context = static_cast<boost::asio::io_context&>(stream_.get_executor().context());
        boost::asio::post(stream_.get_executor(),
                          [self = this->shared_from_this(), head, part = std::move(part), written]() mutable {
                              self->writePart(*head, std::move(part), written);
                          });
        while (done.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
            if (context.stopped()) return false;
        return done.get();
    }

    void writePart(StreamedWork& head, std::string part, std::shared_ptr<std::promise<bool>> written)
    {
        auto body = std::make_shared<std::string>(std::move(part));
        auto writeChunk = [self = this->shared_from_this(), body, written] {
            boost::beast::get_lowest_layer(self->stream_).expires_after(PartTime);
            boost::asio::async_write(
                self->stream_, boost::beast::http::make_chunk(boost::asio::buffer(*body)),
                [self, body, written](const boost::beast::error_code& error, std::size_t) {
                    written->set_value(!error);
                });
        };
        if (streamHead_) return writeChunk();
        // The first part: the head goes before it, chunked.
        streamHead_ = std::make_unique<StreamHead>(head.head, keepAlive(), IsTls<Stream>);
        boost::beast::get_lowest_layer(stream_).expires_after(PartTime);
        boost::beast::http::async_write_header(
            stream_, streamHead_->serializer,
            [self = this->shared_from_this(), writeChunk, written](const boost::beast::error_code& error, std::size_t) {
                if (error) return written->set_value(false);
                writeChunk();
            });
    }

    void endStream(StreamedWork& head, bool started, std::string rest, const std::string& failure, bool gone,
                   bool counting, std::size_t length)
    {
        if (!failure.empty() && head.failed) head.failed(failure);
        if (!started) {
            if (!failure.empty())
                return send(plainResponse(request_.version(), boost::beast::http::status::internal_server_error,
                                          "The class's files cannot be read just now; the server's log says why."));
            HttpResponse whole = std::move(head.head);
            whole.body() = std::move(rest);
            if (!counting) return send(std::move(whole));
            whole.body().clear();
            whole.content_length(length);
            return send(std::move(whole), false);
        }
        if (gone || !failure.empty()) {
            // Cut off: a browser sees a download that did not end, never a whole one.
            boost::beast::error_code ignored;
            boost::beast::get_lowest_layer(stream_).socket().close(ignored);
            return;
        }
        auto last = std::make_shared<std::string>(std::move(rest));
        boost::beast::get_lowest_layer(stream_).expires_after(PartTime);
        auto finish = [self = this->shared_from_this(), last](const boost::beast::error_code& error, std::size_t) {
            if (error) return;
            boost::beast::get_lowest_layer(self->stream_).expires_after(PartTime);
            boost::asio::async_write(self->stream_, boost::beast::http::make_chunk_last(),
                                     [self](const boost::beast::error_code& lastError, std::size_t) {
                                         const bool keep = self->streamHead_->keepAlive;
                                         self->streamHead_.reset();
                                         if (lastError) return;
                                         if (!keep) return self->shutDown();
                                         self->readNext();
                                     });
        };
        if (last->empty()) return finish({}, 0);
        boost::asio::async_write(stream_, boost::beast::http::make_chunk(boost::asio::buffer(*last)),
                                 std::move(finish));
    }

    // An old connection takes no more requests, however often they come.
    bool keepAlive() const
    {
        return request_.keep_alive() && std::chrono::steady_clock::now() - opened_ < parts_.rules.life;
    }

    void send(HttpResponse answer, bool withBody = true)
    {
        response_ = std::make_shared<HttpResponse>(std::move(answer));
        HttpResponse& response = *response_;
        response.keep_alive(keepAlive());
        if constexpr (IsTls<Stream>) response.set(boost::beast::http::field::strict_transport_security, HstsValue);
        if (withBody) response.prepare_payload();
        if (withBody && request_.method() == boost::beast::http::verb::head) {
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

    // A streamed answer's head, kept while its parts go out.
    struct StreamHead {
        StreamHead(const HttpResponse& head, bool keep, bool tls)
            : response(head.result(), head.version()), serializer(response), keepAlive(keep)
        {
            for (const auto& field : head) response.set(field.name_string(), field.value());
            if (tls) response.set(boost::beast::http::field::strict_transport_security, HstsValue);
            response.keep_alive(keep);
            response.chunked(true);
        }
        boost::beast::http::response<boost::beast::http::empty_body> response;
        boost::beast::http::response_serializer<boost::beast::http::empty_body> serializer;
        bool keepAlive = true;
    };

    Stream stream_;
    ConnectionParts parts_;
    std::unique_ptr<StreamHead> streamHead_;
    ConnectionPlace place_;
    Peer peer_;
    std::chrono::steady_clock::time_point opened_;
    std::optional<std::uint64_t> idle_;  // its place among the waiting connections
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
