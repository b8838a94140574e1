/*
 * Joins an upgraded connection to a game and carries frames both ways until one side ends it.
 * serveGameOn() makes the object, and run() accepts the handshake and joins the game; after that
 * the pending handlers hold the shared_ptr that keeps it alive. Input goes round readNext() and
 * take(), while output gathers in out_ and leaves through flush(), which also starts the close
 * once a last frame has gone. The state flags are plain members with no lock, so calls into the
 * object must not overlap.
 */
#pragma once

// The game's WebSocket over either stream; included only by the two files that
// instantiate it, one for each stream.

#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "web/games/game_table.h"
#include "web/net/game_socket.h"
#include "web/protocol/frame.h"

namespace tolvane {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

// A page's connection to its game: output frames in order, each one's `sent` run when
// written; the input read one frame at a time, the next only once the game has it.
// Redraws are a whole screen each: at most one each RedrawGap, those asked between
// made one at its end.
template <class Stream>
class GameSocket : public GameViewer, public std::enable_shared_from_this<GameSocket<Stream>> {
public:
    static constexpr std::chrono::milliseconds RedrawGap{250};

    GameSocket(Stream&& stream, const ConnectionParts& parts, std::string session, std::string browser, Peer peer,
               ConnectionPlace place)
        : ws_(std::move(stream)), games_(parts.games), place_(std::move(place)), session_(std::move(session)),
          browser_(std::move(browser)),
          peer_(std::move(peer)), redrawTimer_(ws_.get_executor())
    {
    }
    // Covers an end that did not pass through leave(); where leave(), gameEnded() or gameTaken()
    // ran, game_ is already null and nothing is detached twice.
    ~GameSocket() override
    {
        if (game_) game_->detach(*this);
    }

    void run(HttpRequest request)
    {
        // The HTTP side left its request deadline on this stream; unless it is lifted, it would
        // cut the game off, as the WebSocket layer keeps its own timeouts.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(30);
        // A page that is gone without a word (a closed lid) is noticed by its pings.
        timeout.idle_timeout = std::chrono::seconds(60);
        // A silent peer is pinged after half the idle timeout, 30 s here, and dropped if the full
        // 60 s pass with nothing received.
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(MaxPageFrame);
        ws_.binary(true);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set("X-Content-Type-Options", "nosniff");
            if constexpr (IsTls<Stream>) response.set("Strict-Transport-Security", "max-age=31536000");
        }));
        auto self = this->shared_from_this();
        ws_.async_accept(request, [self](const beast::error_code& error) {
            if (error) return;
            auto joined = self->games_.join(self->session_, self, self->peer_.address, GameTable::Clock::now(),
                                            self->browser_);
            // A refused page still gets its reason as a last frame before the close; game_ stays
            // null, so what the page sends meanwhile is dropped in take().
            if (auto* refusal = std::get_if<GameRefusal>(&joined)) {
                self->sendLast(std::move(refusal->frame));
            } else {
                self->game_ = std::move(std::get<std::shared_ptr<Game>>(joined));
            }
            self->readNext();
        });
    }

    void showOutput(std::string_view bytes, std::function<void()> sent) override
    {
        queue(encodeFrame(FrameType::Output, bytes), std::move(sent));
    }
    void showState(std::string_view state) override { queueLatest(encodeFrame(FrameType::State, state)); }
    void showWatched(bool watched) override { queueLatest(encodeFrame(FrameType::Watched, watched ? "1" : "0")); }
    void gameEnded(std::string_view reason) override
    {
        // Dropped first, so that neither leave() nor the destructor detaches from a game that has
        // already let this viewer go.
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
        // The buffer is emptied here because async_read appends: a leftover would be taken for the
        // start of the next message.
        in_.consume(in_.size());
        if (!ws_.got_binary()) return closeFor(websocket::close_code::bad_payload);
        const auto decoded = decodePageFrame(bytes);
        if (!std::holds_alternative<PageFrame>(decoded)) return closeFor(websocket::close_code::policy_error);
        const PageFrame frame = std::get<PageFrame>(decoded);
        // With no game, or once the last frame is queued, input is discarded but reading goes on,
        // so the page's close or a lost connection is still noticed.
        if (!game_ || closing_) return readNext();
        if (frame.type == FrameType::Redraw) {
            askRedraw();
            return readNext();
        }
        // No read is pending until the game runs this callback, so a page that types faster than
        // the game accepts is held back by TCP rather than by a growing queue.
        game_->type(frame.payload, [self = this->shared_from_this()] { self->readNext(); });
    }

    // With a redraw at 0 ms, a request at 100 ms sets the timer for 250 ms and one at 180 ms finds
    // redrawWaiting_ set and adds nothing; the single redraw at 250 ms then starts the next gap.
    void askRedraw()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRedraw_ >= RedrawGap) {
            lastRedraw_ = now;
            game_->redraw();
            return;
        }
        if (redrawWaiting_) return;
        redrawWaiting_ = true;
        redrawTimer_.expires_at(lastRedraw_ + RedrawGap);
        redrawTimer_.async_wait([self = this->shared_from_this()](const beast::error_code& error) {
            self->redrawWaiting_ = false;
            // Cancelling cannot recall a wait that has already expired, so game_ is checked again
            // as well as the error.
            if (error || !self->game_ || self->closing_) return;
            self->lastRedraw_ = std::chrono::steady_clock::now();
            self->game_->redraw();
        });
    }

    // May run more than once, from a failed read, a failed write or closeFor(): the later calls
    // find game_ null and change nothing.
    void leave()
    {
        gone_ = true;
        redrawTimer_.cancel();
        if (game_) game_->detach(*this);
        game_.reset();
    }

    void closeFor(websocket::close_code code)
    {
        // Setting gone_ first keeps flush() from starting another write, so frames still waiting
        // are not sent before this close.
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

    // A frame that says how things are now: one of its type still waiting to go is
    // replaced, so a page that reads slowly holds one of each at most.
    void queueLatest(std::string frame)
    {
        if (closing_ || gone_) return;
        // The front may be on its way already.
        for (std::size_t at = writing_ ? 1 : 0; at < out_.size(); ++at) {
            // Frames with a `sent` callback are never replaced, as their callback would then
            // answer for bytes that did not go out.
            if (!out_[at].second && out_[at].first.front() == frame.front()) {
                out_[at].first = std::move(frame);
                return;
            }
        }
        queue(std::move(frame), nullptr);
    }

    // The last frame, then the closing handshake.
    void sendLast(std::string frame)
    {
        if (closing_ || gone_) return;
        out_.emplace_back(std::move(frame), nullptr);
        // Set after the frame is queued: frames already waiting still go out ahead of it, and
        // later ones are turned away.
        closing_ = true;
        flush();
    }

    void flush()
    {
        // A WebSocket stream allows one write at a time; the handler below calls flush() again for
        // the next frame.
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
                                // The callbacks of the unsent frames are destroyed without being
                                // run.
                                self->out_.clear();
                                self->leave();
                                return;
                            }
                            std::function<void()> sent = std::move(self->out_.front().second);
                            // Popped before `sent` runs, since `sent` may queue more output and so
                            // start the next write, which must find the new front. The flush()
                            // after it then returns at writing_.
                            self->out_.pop_front();
                            if (sent) sent();
                            self->flush();
                        });
    }

    websocket::stream<Stream> ws_;
    // A reference, so the table must outlive every socket.
    GameTable& games_;
    ConnectionPlace place_;
    std::string session_;
    std::string browser_;
    Peer peer_;
    std::shared_ptr<Game> game_;
    beast::flat_buffer in_;
    // The front stays here while it is written; a deque does not move its elements when more are
    // added at the back, so the buffer being sent stays valid.
    std::deque<std::pair<std::string, std::function<void()>>> out_;
    bool writing_ = false;
    bool closing_ = false;
    // Shared by flush() and closeFor(), so that async_close is started once at most.
    bool closeSent_ = false;
    bool gone_ = false;
    boost::asio::steady_timer redrawTimer_;
    std::chrono::steady_clock::time_point lastRedraw_{};
    bool redrawWaiting_ = false;
};

template <class Stream>
void serveGameOn(Stream&& stream, HttpRequest request, const ConnectionParts& parts, std::string session,
                 std::string browser, Peer peer, ConnectionPlace place)
{
    std::make_shared<GameSocket<Stream>>(std::move(stream), parts, std::move(session), std::move(browser),
                                         std::move(peer), std::move(place))
        ->run(std::move(request));
}

}  // namespace tolvane
