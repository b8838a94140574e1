// The class server under a class's load: many sessions at once on loopback, each
// signing in with the class code, opening the game's WebSocket, registering a player,
// typing and rubbing out a digit at the answer prompt to time its echo, answering the
// problem right and going back to the name prompt. Then the games sit idle.
//
// It prints the key-to-echo times through the server beside those of the same game in
// a bare pseudo-terminal, the server's memory with every session open, its CPU time
// while the games sit idle, and whether every player's record was saved.
//
//   web_load <tolvane-web> <tolvane> <class-dir> [SESSIONS] [ECHOES] [siege]
//
// With `siege`, 2000 hostile connections and a guesser of class codes (siege.h) run
// from the moment every page is connected until the end of the timed keys.
//
// The class directory holds a bank whose every answer is 42.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "class_server.h"
#include "siege.h"
#include "support/class_code_client.h"
#include "support/shown_text.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// This has to stay longer than the server's 30 s of quiet between pings, or the idle CPU figure
// would cover no round of them.
constexpr int IdleSeconds = 35;

using tolvane::bench::percentile;
using tolvane::testing::ShownText;

// One child's way through a game; `send` types, `arrived` takes the game's output.
class Script {
public:
    using Send = std::function<void(std::string)>;

    Script(std::string name, int echoes, Send send) : name_(std::move(name)), echoes_(echoes), send_(std::move(send)) {}

    // Takes at most one step for each piece of output. A step that types also forgets the text
    // shown so far, so the next prompt has to come in output that arrives after the keys.
    void arrived(std::string_view bytes)
    {
        shown_.add(bytes);
        step();
    }
    bool done() const { return stage_ == Stage::Done; }
    // At the answer prompt, between two keys.
    bool waiting() const { return stage_ == Stage::Waiting; }
    // True from the moment the last echo is recorded, which is before its digit is rubbed out. A
    // caller who wants to type must therefore ask waiting() as well.
    bool timed() const { return int(echoMs_.size()) >= echoes_; }
    // The next key at the answer prompt: a digit to time, or the answer once enough are.
    void next()
    {
        if (!timed()) {
            // The clock starts before the key is handed to send_, so the time includes any wait in
            // the sender's own queue.
            sent_ = Clock::now();
            type("4", Stage::Echo);
        } else {
            // The answer can be typed whole because every timed digit was rubbed out before the
            // script went back to Waiting. With 20 echoes, next() sends "4" twenty times and "42"
            // with Return on the twenty-first call.
            type("42\r", Stage::Right);
        }
    }
    const std::vector<double>& echoMs() const { return echoMs_; }

private:
    // The stages run in this order, except that Waiting, Echo and RubOut repeat once for each
    // timed key. Output moves the script through all of them but Waiting, which only next()
    // leaves, so the caller sets the pace of the typing.
    enum class Stage { Title, Name, Level, Answer, Waiting, Echo, RubOut, Right, Hall, Done };

    void type(std::string keys, Stage next)
    {
        // The old text must go before the keys do. Otherwise a "4" or a prompt already on the
        // screen would pass for the answer to these keys.
        shown_.forget();
        stage_ = next;
        send_(std::move(keys));
    }

    void step()
    {
        switch (stage_) {
        case Stage::Title:
            if (shown_.shows("Press any key to begin")) type(" ", Stage::Name);
            break;
        case Stage::Name:
            if (shown_.shows("enter your name")) type(name_ + "\r", Stage::Level);
            break;
        case Stage::Level:
            if (shown_.shows("choose your level")) type("1", Stage::Answer);
            break;
        case Stage::Answer:
            if (shown_.shows("Your answer:")) stage_ = Stage::Waiting;
            break;
        case Stage::Waiting:
            break;
        case Stage::Echo:
            // Escape sequences are already taken out, so a digit in a cursor position or a colour
            // doesn't count as the echo.
            if (shown_.shows("4")) {
                echoMs_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent_).count());
                type("\x7f", Stage::RubOut);
            }
            break;
        case Stage::RubOut:
            // Any output at all after the Backspace counts as its answer. Waiting for it keeps the
            // redraw of one key from running into the timing of the next.
            stage_ = Stage::Waiting;
            break;
        case Stage::Right:
            if (shown_.shows("another problem")) type("n", Stage::Hall);
            break;
        case Stage::Hall:
            // Done is set as soon as Escape is handed over, not when the name prompt is back. The
            // key may still be on its way when done() turns true.
            if (shown_.shows("Hall of Fame")) type("\x1b", Stage::Done);
            break;
        case Stage::Done:
            break;
        }
    }

    std::string name_;
    int echoes_;
    Send send_;
    ShownText shown_;
    Stage stage_ = Stage::Title;
    Clock::time_point sent_;
    std::vector<double> echoMs_;
};

// A child types a key every so often, not all at once: 50 to 250 ms apart, and the
// first up to 250 ms after the timing starts, so that a class's keys do not all land in
// the same millisecond (as no class's do: that would time a queue of every game woken
// at once, not an echo).
class Typist {
public:
    explicit Typist(unsigned seed) : state_(seed * 2654435761u + 1) {}
    bool due(Clock::time_point now)
    {
        if (!started_) {
            started_ = true;
            next_ = now + std::chrono::milliseconds(draw() % 250);
        }
        return now >= next_;
    }
    void typed(Clock::time_point now) { next_ = now + std::chrono::milliseconds(50 + draw() % 200); }

private:
    unsigned draw()
    {
        state_ = state_ * 1103515245u + 12345u;
        return state_ >> 8;
    }

    unsigned state_;
    bool started_ = false;
    // Starts at the clock's epoch, so the first key is due at once.
    Clock::time_point next_{};
};

using Address = tolvane::testing::ServerAddress;

std::string signIn(const Address& address, const std::string& code)
{
    return tolvane::testing::postClassCode(address, "/", code).cookie;
}

// A page's connection to its game, as play.js makes it.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(net::io_context& io, std::string name, int echoes)
        : ws_(io), script_(std::move(name), echoes, [this](std::string keys) { type(std::move(keys)); })
    {
    }

    // Connects while the caller waits, but leaves the WebSocket handshake to the io_context, so
    // nothing more happens until that runs. The session must already be owned by a shared_ptr,
    // because the handler holds on to it through shared_from_this.
    void open(const Address& address, const std::string& cookie, std::function<void()> ready)
    {
        beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address(address.host),
                                                           static_cast<unsigned short>(std::stoi(address.port))));
        // Without this, Nagle's algorithm could hold back a one-key frame and add its delay to the
        // echo times.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
        ws_.set_option(websocket::stream_base::decorator([cookie, address](websocket::request_type& request) {
            request.set(http::field::cookie, cookie);
            // The origin names the server's own host and port, as a browser would send it for a
            // page from that server.
            request.set(http::field::origin, "http://" + address.host + ":" + address.port);
        }));
        ws_.binary(true);
        ws_.async_handshake(address.host + ":" + address.port, "/ws",
                            [self = shared_from_this(), ready](const beast::error_code& error) {
                                // A session that fails here never starts to read, so its script
                                // stays at the title. The keys are timed only once every script
                                // waits at its answer prompt, so one failure holds the whole run
                                // to its 180 s limit.
                                if (error) {
                                    std::cerr << "web_load: the game's connection: " << error.message() << '\n';
                                    return;
                                }
                                ready();
                                self->read();
                            });
    }

    const Script& script() const { return script_; }
    Script& script() { return script_; }
    void close()
    {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    // Each handler starts the next read, so one read is always pending until an error ends the
    // chain. The handler's copy of `self` keeps the session alive meanwhile.
    void read()
    {
        ws_.async_read(in_, [self = shared_from_this()](const beast::error_code& error, std::size_t) {
            if (error) return;
            const std::string frame = beast::buffers_to_string(self->in_.data());
            // The buffer must be emptied before the next read, which appends to it. Otherwise the
            // next frame would begin with this one's bytes.
            self->in_.consume(self->in_.size());
            // The first byte tells the kind of frame. Those marked 0x02 carry the game's output
            // and go to the script without the mark; other frames are passed over.
            if (!frame.empty() && frame[0] == 0x02) self->script_.arrived(std::string_view(frame).substr(1));
            self->read();
        });
    }

    void type(std::string keys)
    {
        // Keys go out marked with 0x01 in front, so "4" is sent as two bytes.
        out_.push_back("\x01" + keys);
        // A Beast stream allows one async_write at a time. Only keys that find the queue empty
        // start a write; later ones are sent by the handler in write() when the one before is
        // done.
        if (out_.size() == 1) write();
    }

    void write()
    {
        ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](const beast::error_code& error, std::size_t) {
            if (error) return;
            self->out_.erase(self->out_.begin());
            if (!self->out_.empty()) self->write();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    std::vector<std::string> out_;
    Script script_;
};

// The same games in bare pseudo-terminals, as many at once and typed at the same pace,
// to their answer prompt and its timed keys.
std::vector<double> bareEchoes(const std::string& game, const std::filesystem::path& directory, int games, int echoes)
{
    struct Bare {
        int master = -1;
        pid_t pid = -1;
        std::unique_ptr<Script> script;
        Typist typist{0u};
    };
    std::vector<Bare> all;
    all.resize(std::size_t(games));
    for (int i = 0; i < games; ++i) {
        Bare& bare = all[std::size_t(i)];
        // Rows first, then columns.
        winsize size{25, 80, 0, 0};
        bare.pid = forkpty(&bare.master, nullptr, nullptr, &size);
        if (bare.pid == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            char term[] = "TERM=xterm-256color";
            char lang[] = "LANG=C.UTF-8";
            // The game gets just these two variables and nothing of the caller's environment.
            char* envp[] = {term, lang, nullptr};
            char name[] = "tolvane";
            char* argv[] = {name, nullptr};
            execve(game.c_str(), argv, envp);
            _exit(127);
        }
        const int master = bare.master;
        bare.script = std::make_unique<Script>("Bare" + std::to_string(i + 1), echoes, [master](std::string keys) {
            [[maybe_unused]] ssize_t ignored = write(master, keys.data(), keys.size());
        });
        bare.typist = Typist(unsigned(i + 1));
    }
    const auto until = Clock::now() + std::chrono::seconds(120);
    bool timing = false;
    std::vector<pollfd> entries(all.size());
    while (Clock::now() < until) {
        const auto now = Clock::now();
        // Once true, this stays true. As soon as the first key is typed some game is no longer
        // waiting, and asking afresh would stop the others.
        if (!timing) timing = std::all_of(all.begin(), all.end(), [](const Bare& b) { return b.script->waiting(); });
        if (std::all_of(all.begin(), all.end(), [](const Bare& b) { return b.script->timed(); })) break;
        for (Bare& bare : all) {
            // The test of timed() keeps next() from ever sending the answer here, so the bare
            // games stop at their last echo and never solve the problem.
            if (timing && !bare.script->timed() && bare.script->waiting() && bare.typist.due(now)) {
                bare.script->next();
                bare.typist.typed(now);
            }
        }
        for (std::size_t i = 0; i < all.size(); ++i) entries[i] = {all[i].master, POLLIN, 0};
        // The short wait bounds how late a due key can be typed. The sessions' timer uses the same
        // 2 ms, so both measurements have the same grain.
        if (poll(entries.data(), entries.size(), 2) <= 0) continue;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!(entries[i].revents & POLLIN)) continue;
            char bytes[16384];
            const ssize_t got = read(all[i].master, bytes, sizeof bytes);
            if (got > 0) all[i].script->arrived(std::string_view(bytes, std::size_t(got)));
        }
    }
    std::vector<double> ms;
    for (Bare& bare : all) {
        ms.insert(ms.end(), bare.script->echoMs().begin(), bare.script->echoMs().end());
        close(bare.master);
        kill(bare.pid, SIGHUP);
    }
    // Waiting comes in a loop of its own, after every game has been told to end, so they finish
    // side by side and not one after another.
    for (Bare& bare : all) waitpid(bare.pid, nullptr, 0);
    return ms;
}

long statusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a field from matching a longer name that begins the same way. stol skips
        // the blanks before the number and stops at the unit after it.
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program's name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last ")". The first one after it is field 3, where the loop
    // below starts.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        // Fields 14 and 15 are the user and the system time in clock ticks. At 100 ticks a second,
        // 5 and 2 ticks make 0.07 s.
        if (i == 14 || i == 15) ticks += std::stol(field);
    }
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

void report(const char* what, const std::vector<double>& ms)
{
    std::printf("%-34s %6zu echoes   p50 %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", what, ms.size(),
                percentile(ms, 0.50), percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: web_load <tolvane-web> <tolvane> <class-dir> [SESSIONS] [ECHOES]\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string game = std::filesystem::absolute(argv[2]).string();
    const std::filesystem::path directory = std::filesystem::absolute(argv[3]);
    const int sessions = argc > 4 ? std::stoi(argv[4]) : 200;
    const int echoes = argc > 5 ? std::stoi(argv[5]) : 20;
    const bool besieged = argc > 6 && std::string(argv[6]) == "siege";
    signal(SIGPIPE, SIG_IGN);

    // The game's own echo, in a directory of its own with the same bank.
    const std::filesystem::path bare = directory.parent_path() / "bare";
    std::filesystem::create_directories(bare);
    std::filesystem::copy_file(directory / "bnlvl34.dat", bare / "bnlvl34.dat",
                               std::filesystem::copy_options::overwrite_existing);
    const std::vector<double> bareMs = bareEchoes(game, bare, sessions, echoes);

    // The whole class comes from one address, as behind a school's NAT.
    const std::string games = std::to_string(sessions + 10);
    const std::string connections = std::to_string(2 * sessions + 64);
    const std::string state = (directory.parent_path() / "state").string();
    const auto server = tolvane::bench::startServer(
        program, {"--dir", directory.string(), "--listen", "127.0.0.1:0", "--state", state, "--class-games", games,
                  "--max-games", games, "--address-games", games, "--address-connections", connections, "--grace",
                  "600"});
    if (server.code.empty()) {
        std::cerr << "web_load: the server did not start\n";
        return 1;
    }
    const long idleRss = statusKilobytes(server.pid, "VmRSS");

    std::vector<std::string> cookies;
    for (int i = 0; i < sessions; ++i) cookies.push_back(signIn(server.address, server.code));

    net::io_context io(1);
    std::vector<std::shared_ptr<Session>> all;
    int open = 0;
    const auto started = Clock::now();
    for (int i = 0; i < sessions; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Kid%03d", i + 1);
        auto session = std::make_shared<Session>(io, name, echoes);
        session->open(server.address, cookies[std::size_t(i)], [&open] { ++open; });
        all.push_back(session);
    }
    long peakRss = 0;
    net::steady_timer watch(io);
    std::vector<Typist> typists;
    for (int i = 0; i < sessions; ++i) typists.emplace_back(unsigned(i + 1));
    // The keys are timed once every game is at its answer prompt, so that none is
    // still starting.
    bool timing = false;
    std::unique_ptr<tolvane::bench::Siege> siege;
    int siegeHeld = 0;
    Clock::time_point measured{};
    std::function<void()> check = [&] {
        const auto now = Clock::now();
        if (now - measured > std::chrono::milliseconds(500)) {
            peakRss = std::max(peakRss, statusKilobytes(server.pid, "VmRSS"));
            measured = now;
        }
        if (!timing) {
            timing = std::all_of(all.begin(), all.end(), [](const auto& s) { return s->script().waiting(); });
            if (timing && besieged) {
                siege = std::make_unique<tolvane::bench::Siege>(
                    tolvane::bench::SiegeSettings{server.address.host, server.address.port});
                // The siege's connections are up before the first key is timed.
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
        }
        // The answers too wait for every game's keys, so that no save or Hall of Fame is
        // timed with them.
        const bool answering =
            timing && std::all_of(all.begin(), all.end(), [](const auto& s) { return s->script().timed(); });
        for (std::size_t i = 0; timing && i < all.size(); ++i) {
            if (all[i]->script().timed() && !answering) continue;
            if (all[i]->script().waiting() && typists[i].due(now)) {
                all[i]->script().next();
                typists[i].typed(now);
            }
        }
        const bool finished = std::all_of(all.begin(), all.end(), [](const auto& s) { return s->script().done(); });
        if (finished || Clock::now() - started > std::chrono::seconds(180)) {
            if (siege) {
                siegeHeld = siege->held();
                siege->stop();
            }
            io.stop();
            return;
        }
        watch.expires_after(std::chrono::milliseconds(2));
        watch.async_wait([&](const beast::error_code&) { check(); });
    };
    check();
    io.run();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const long withSessions = statusKilobytes(server.pid, "VmRSS");

    // Every game sits at the name prompt, its page connected, through one round of the
    // server's keep-alive pings (every 30 s of quiet).
    io.restart();
    const double cpuBefore = cpuSeconds(server.pid);
    net::steady_timer idle(io);
    idle.expires_after(std::chrono::seconds(IdleSeconds));
    idle.async_wait([&](const beast::error_code&) { io.stop(); });
    io.run();
    const double idleCpu = cpuSeconds(server.pid) - cpuBefore;

    std::vector<double> throughServer;
    int done = 0;
    for (const auto& session : all) {
        throughServer.insert(throughServer.end(), session->script().echoMs().begin(), session->script().echoMs().end());
        if (session->script().done()) ++done;
    }
    for (const auto& session : all) session->close();
    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);

    // One record a player, each with the 500 points of a first right try.
    int saved = 0;
    {
        std::ifstream roster(directory / "brennox.ssi", std::ios::binary);
        std::string record(212, '\0');
        while (roster.read(record.data(), 212)) {
            if (record.rfind("Kid", 0) == 0) ++saved;
        }
    }

    std::printf("%d sessions at once, %d connected, %d through their game, in %.1f s\n", sessions, open, done, seconds);
    report("key to echo, the games in bare ptys", bareMs);
    report("key to echo, through the server", throughServer);
    std::printf("p99 through the server less the bare games': %.3f ms (goal: at most 5 ms)\n",
                percentile(throughServer, 0.99) - percentile(bareMs, 0.99));
    std::printf("server memory: %ld KiB at start, %ld KiB at most with %d sessions, %ld KiB after (goal: under 32768 KiB)\n",
                idleRss, peakRss, sessions, withSessions);
    if (siege)
        std::printf("siege: %d hostile connections held open at the end (%ld opened in all); the guesser had %ld "
                    "wrong codes looked at, %ld refused, %ld turned away\n",
                    siegeHeld, siege->opened(), siege->looked(), siege->refused(), siege->turnedAway());
    std::printf("server CPU while %d games sit idle: %.3f s in %d s (%.3f %%)\n", sessions, idleCpu, IdleSeconds,
                idleCpu * 100.0 / IdleSeconds);
    std::printf("records saved: %d of %d; the server ended with status %d\n", saved, sessions,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return saved == sessions && done == sessions && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
