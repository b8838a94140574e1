#pragma once

// A teacher's watch of a game over either stream; included only by the two files that
// instantiate it, one for each stream.

#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "web/games/game_table.h"
#include "web/net/watch_socket.h"
#include "web/protocol/frame.h"

namespace tolvane {

// The game's output for one teacher. The game never waits for it: what comes while a
// write is on its way is gathered, and once more is waiting than a few whole screens
// it is dropped, and the screen asked for whole again when the socket has caught up.
template <class Stream>
class WatchSocket : public GameWatcher, public std::enable_shared_from_this<WatchSocket<Stream>> {
public:
    WatchSocket(Stream&& stream, const ConnectionParts& parts, std::size_t classIndex, unsigned game,
                ConnectionPlace place)
        : ws_(std::move(stream)), games_(parts.games), place_(std::move(place)), classIndex_(classIndex),
          number_(game), redrawTimer_(ws_.get_executor())
    {
    }
    ~WatchSocket() override
    {
        if (game_) game_->unwatch(*this);
    }

    void run(HttpRequest request)
    {
        namespace websocket = boost::beast::websocket;
        boost::beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(30);
        timeout.idle_timeout = std::chrono::seconds(60);
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(MostFromTeacher);
        ws_.binary(true);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set("X-Content-Type-Options", "nosniff");
        }));
        auto self = this->shared_from_this();
        ws_.async_accept(request, [self](const boost::beast::error_code& error) {
            if (error) return;
            self->game_ = self->games_.gameToWatch(self->classIndex_, self->number_);
            if (!self->game_) {
                self->closing_ = true;
                self->ended_ = encodeFrame(FrameType::Ended, "gone");
                self->flush();
            } else {
                self->lastRedraw_ = Clock::now();
                // The screen comes whole: the game draws it again for its watchers.
                self->game_->watch(self);
            }
            self->readNext();
        });
    }

    void watchOutput(std::string_view bytes) override
    {
        if (closing_ || gone_ || behind_) return;
        if (waiting_.size() + bytes.size() > MostBehind) {
            waiting_.clear();
            behind_ = true;
            flush();
            return;
        }
        waiting_.append(bytes);
        flush();
    }

    void gameEnded(std::string_view reason) override
    {
        game_.reset();
        if (closing_ || gone_) return;
        closing_ = true;
        ended_ = encodeFrame(FrameType::Ended, reason);
        flush();
    }

private:
    using Clock = std::chrono::steady_clock;
    // The teacher's page sends nothing the game takes; a message past this closes it.
    static constexpr std::size_t MostFromTeacher = 64;
    // A few whole screens, each some kilobytes.
    static constexpr std::size_t MostBehind = 64 * 1024;
    // How often a watcher that falls behind may have the screen drawn again.
    static constexpr std::chrono::seconds RedrawEvery{1};

    void readNext()
    {
        if (gone_) return;
        ws_.async_read(in_, [self = this->shared_from_this()](const boost::beast::error_code& error, std::size_t) {
            self->in_.consume(self->in_.size());
            if (error) return self->leave();
            self->readNext();
        });
    }

    void leave()
    {
        gone_ = true;
        redrawTimer_.cancel();
        if (game_) game_->unwatch(*this);
        game_.reset();
    }

    void flush()
    {
        if (writing_ || gone_) return;
        if (!waiting_.empty()) {
            writing_ = true;
            sending_ = encodeFrame(FrameType::Output, waiting_);
            waiting_.clear();
        } else if (behind_) {
            catchUp();
            return;
        } else if (!ended_.empty()) {
            writing_ = true;
            sending_ = std::exchange(ended_, {});
        } else {
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                ws_.async_close(boost::beast::websocket::close_code::normal,
                                [self = this->shared_from_this()](const boost::beast::error_code&) {});
            }
            return;
        }
        ws_.async_write(boost::asio::buffer(sending_),
                        [self = this->shared_from_this()](const boost::beast::error_code& error, std::size_t) {
                            self->writing_ = false;
                            if (error) return self->leave();
                            self->flush();
                        });
    }

    // All that was waiting has gone: the screen is drawn again whole, from a clean
    // start of the terminal's parsing, as soon as the redraws' pace allows.
    void catchUp()
    {
        behind_ = false;
        waiting_.assign("\x18");  // CAN: ends an escape sequence cut short by the drop
        if (closing_ || !game_) return flush();
        const Clock::time_point due = lastRedraw_ + RedrawEvery;
        if (Clock::now() >= due) {
            lastRedraw_ = Clock::now();
            game_->redraw();
        } else {
            redrawTimer_.expires_at(due);
            redrawTimer_.async_wait([weak = this->weak_from_this()](const boost::system::error_code& error) {
                auto self = weak.lock();
                if (error || !self || !self->game_) return;
                self->lastRedraw_ = Clock::now();
                self->game_->redraw();
            });
        }
        flush();
    }

    boost::beast::websocket::stream<Stream> ws_;
    GameTable& games_;
    ConnectionPlace place_;
    std::size_t classIndex_;
    unsigned number_;
    std::shared_ptr<Game> game_;
    boost::asio::steady_timer redrawTimer_;
    Clock::time_point lastRedraw_{};
    boost::beast::flat_buffer in_;
    std::string waiting_;  // output gathered while a write is on its way
    std::string sending_;  // the frame being written
    std::string ended_;    // the last frame, once the game is over
    bool behind_ = false;  // output was dropped: the next screen is to come whole
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool gone_ = false;
};

template <class Stream>
void serveWatchOn(Stream&& stream, HttpRequest request, const ConnectionParts& parts, std::size_t classIndex,
                  unsigned game, ConnectionPlace place)
{
    std::make_shared<WatchSocket<Stream>>(std::move(stream), parts, classIndex, game, std::move(place))
        ->run(std::move(request));
}

}  // namespace tolvane
