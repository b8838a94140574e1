#!/usr/bin/env bash
# The class server as a child meets it, through a small client of its own in an 80 x 25
# tmux pane: the class code, the game's WebSocket refused for another site's page and
# without a session, a whole game played to its record in the class directory, a page
# that goes and comes back to the same game, a second tab taking the game, the grace
# period ending a game nobody came back to, and SIGTERM ending every game with exit 0.
# Usage: web_server_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_web
use_tmux

# The class's own bank of two problems, so the answers are known.
mkdir -p "$work/4b"
cp "$source_dir/tests/e2e/fixtures/tulips_and_marbles.txt" level34.txt
build_bank level34.txt "$work/4b/bnlvl34.dat"
cp "$work/4b/bnlvl34.dat" own34.dat

start_web_server
# Readying copies in what the class lacks, as installed, and keeps the class's own bank.
cmp -s "$build_dir/share/tolvane/bnlvl56.dat" "$work/4b/bnlvl56.dat" || fail "readying did not copy in the 5-6 bank"
cmp -s "$build_dir/share/tolvane/vendora" "$work/4b/vendora" || fail "readying did not copy in the companion"
[[ "$(stat -c %a "$work/4b/vendora")" == 755 ]] || fail "the companion is $(stat -c %a "$work/4b/vendora")"
cmp -s own34.dat "$work/4b/bnlvl34.dat" || fail "readying replaced the class's own bank"

# The code: a wrong one sets no cookie; the right one in small letters and without its
# hyphen opens a session.
[[ "$("$client" code "$url" WRONGCODE)" == "status "* ]] || fail "a wrong code opened a session"
typed=$(tr 'A-Z' 'a-z' <<<"${code/-/}")
token=$("$client" code "$url" "$typed") || fail "the right code was refused: $token"
[[ "$token" =~ ^[A-Za-z0-9_-]{43}$ ]] || fail "session token: $token"
[[ "$("$client" get "${url}play")" == "303 /" ]] || fail "the game page opened without a session"

# The game's WebSocket: another site's page and a page without a session get 403 and no game.
[[ "$("$client" play "${url}ws" "$token" "http://evil.example" </dev/null)" == "status 403" ]] ||
    fail "another site's page was let in"
[[ "$("$client" play "${url}ws" "" "$origin" </dev/null)" == "status 403" ]] || fail "a page without a session was let in"
[[ -z "$(games_left)" ]] || fail "a refused connection started a game"
wait_log "refused: a game's connection from another site"
grep -qF "$code" "$work/err" && fail "the code is on standard error"

# A whole game: a new player answers the problem right and leaves with ESC. The game
# and the companion it hands over to run under the system-call filter.
printf '#!/bin/sh\ngrep -E "^(Seccomp|NoNewPrivs):" /proc/self/status >handed-over.txt\n' >"$work/4b/vendora"
play_in_pane "$token" 1
enter_name "Ann"
wait_for "Please choose your level"
playing=$(games_left)
# The sanitizer build runs its games unfiltered: its runtime's leak check traces threads.
filtered=2
ldd "$server" | grep -q libasan && filtered=0
grep -qP "^Seccomp:\t$filtered\$" "/proc/$playing/status" || fail "the game's filter: $(grep Seccomp "/proc/$playing/status")"
grep -qP '^NoNewPrivs:\t1$' "/proc/$playing/status" || fail "the game may gain privileges"
tmx send-keys -t game -l "1"
wait_for "Your answer:"
answer=17
capture | grep -qF "tulips" && answer=42
tmx send-keys -t game -l "$answer"
tmx send-keys -t game Enter
wait_for "That's right!"
wait_for "Want to do another problem?"
tmx send-keys -t game -l "n"
wait_for "The Tolvane Hall of Fame"
tmx send-keys -t game Escape
wait_for "Please enter your name:"
tmx send-keys -t game Escape
wait_event 1 "ended over"
wait_event 1 "closed"
[[ "$(cat "$work/4b/handed-over.txt")" == $'NoNewPrivs:\t1\nSeccomp:\t'$filtered ]] ||
    fail "the companion did not run under the filter: $(cat "$work/4b/handed-over.txt")"
[[ "$(head -c 30 "$work/4b/brennox.ssi")" == "Ann"* ]] || fail "the roster holds: $(head -c 30 "$work/4b/brennox.ssi")"
grep -q "Ann" "$work/4b/bnlvl34.scr" || fail "Ann is not in the Hall of Fame"
wait_log "class 4b: 127.0.0.1: game ended \(over\)"

# Play again: a new game for the same session. The page goes in the middle of a name and
# comes back to the same game with the whole screen drawn again.
play_in_pane "$token" 2
wait_for "Press any key to begin"
tmx send-keys -t game Space
wait_for "Please enter your name:"
tmx send-keys -t game -l "Bea"
wait_for "Please enter your name: Bea"
first=$(games_left)
[[ -n "$first" ]] || fail "no game runs"
tmx kill-server
socket=""
use_tmux
sleep 0.3
[[ "$(games_left)" == "$first" ]] || fail "the game did not wait for its page"
play_in_pane "$token" 3
wait_for "Please enter your name: Bea"
[[ "$(games_left)" == "$first" ]] || fail "the page came back to another game"

# A second tab of the same session takes the game; the first is told.
"$client" play "${url}ws" "$token" "$origin" "$work/events.4" </dev/null >/dev/null &
tab=$!
wait_event 3 "taken"
kill "$tab" 2>/dev/null
wait "$tab" 2>/dev/null
[[ "$(games_left)" == "$first" ]] || fail "the game did not survive its tabs"

# SIGTERM: every game is ended as a hang-up ends it and reaped, then exit 0.
kill -TERM "$server_pid"
wait "$server_pid"
status=$?
[[ $status -eq 0 ]] || fail "the server ended with status $status: $(cat "$work/err")"
[[ -z "$(games_left)" ]] || fail "games outlived the server: $(games_left)"
grep -q "game ended (server)" "$work/err" || fail "no line for the game the server ended"

# What keeps it from starting: one line on standard error naming the cause, and exit 2
# for a wrong command line, else 1.
start_web_server
port=${url##*:}
port=${port%/}
: >"$work/notes"
expect_refusal() {
    local want=$1 cause=$2 status
    shift 2
    "$server" --state "$work/state" "$@" >/dev/null 2>"$work/refusal" </dev/null
    status=$?
    [[ $status -eq $want ]] || fail "$*: status $status, not $want: $(cat "$work/refusal")"
    [[ $(wc -l <"$work/refusal") -eq 1 ]] || fail "$*: not one line: $(cat "$work/refusal")"
    grep -qF -- "$cause" "$work/refusal" || fail "$*: the line does not name $cause: $(cat "$work/refusal")"
}
expect_refusal 2 "--colour" --dir "$work/4b" --colour
expect_refusal 2 "--grace" --dir "$work/4b" --grace soon
expect_refusal 2 "--listen" --dir "$work/4b" --listen localhost
expect_refusal 2 "--tls-key" --dir "$work/4b" --tls-cert "$work/none.pem"
expect_refusal 1 "127.0.0.1:$port" --dir "$work/4b" --listen "127.0.0.1:$port"
expect_refusal 1 "$work/none.pem" --dir "$work/4b" --listen 127.0.0.1:0 --tls-cert "$work/none.pem" --tls-key "$work/none.pem"
expect_refusal 1 "$work/level34.txt" --dir "$work/level34.txt" --listen 127.0.0.1:0
# Root never serves another user's class: its games would leave root's files there.
if [[ $(id -u) -eq 0 ]]; then
    mkdir "$work/theirs"
    chown 65534:65534 "$work/theirs"
    expect_refusal 1 "run tolvane-web as" --dir "$work/theirs" --listen 127.0.0.1:0
    [[ -z "$(ls -A "$work/theirs")" ]] || fail "root's server left files in another user's class: $(ls -lan "$work/theirs")"
fi
kill -TERM "$server_pid"
wait "$server_pid" || fail "the server ended with status $?"

# HTTPS with a certificate of its own: the session cookie is then Secure.
if command -v openssl >/dev/null 2>&1; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
        -subj /CN=127.0.0.1 >/dev/null 2>&1 || fail "openssl made no certificate"
    start_web_server --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
    [[ "$url" == https://127.0.0.1:* ]] || fail "listening on: $url"
    tls_port=${url##*:}
    request="POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    request+="Content-Length: $((5 + ${#code}))\r\nConnection: close\r\n\r\ncode=$code"
    answer=$(printf "$request" | timeout 10 openssl s_client -quiet -connect "127.0.0.1:${tls_port%/}" 2>/dev/null)
    grep -q "^Set-Cookie: tolvane=.*; HttpOnly; SameSite=Strict; Secure" <<<"$answer" ||
        fail "no Secure cookie over TLS: $answer"
    # A renewed certificate in the same files is taken at SIGHUP; a key that is not its
    # own leaves the one in use.
    subject() {
        timeout 10 openssl s_client -connect "127.0.0.1:${tls_port%/}" </dev/null 2>/dev/null |
            openssl x509 -noout -subject 2>/dev/null
    }
    reloads() { grep -c "the configuration and the classes are read again" "$work/err"; }
    hang_up() {
        local before deadline=$((SECONDS + 10))
        before=$(reloads)
        kill -HUP "$server_pid"
        until (($(reloads) > before)); do
            ((SECONDS < deadline)) || fail "SIGHUP was not heard: $(cat "$work/err")"
            sleep 0.05
        done
    }
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key2.pem" -out "$work/cert2.pem" -days 1 \
        -subj /CN=renewed >/dev/null 2>&1 || fail "openssl made no certificate"
    cp "$work/cert2.pem" "$work/cert.pem"
    hang_up
    grep -q "the TLS certificate stays" "$work/err" || fail "a certificate without its key was taken"
    subject | grep -q "CN *= *127.0.0.1" || fail "the certificate in use changed: $(subject)"
    cp "$work/key2.pem" "$work/key.pem"
    hang_up
    subject | grep -q "CN *= *renewed" || fail "the renewed certificate was not taken: $(subject)"
    kill -TERM "$server_pid"
    wait "$server_pid" || fail "the TLS server ended with status $?"
fi

# The grace period: a game whose page does not come back is hung up and reaped.
start_web_server --grace 1
token=$("$client" code "$url" "$code") || fail "the right code was refused after a restart: $token"
play_in_pane "$token" 5
wait_for "Press any key to begin"
[[ -n "$(games_left)" ]] || fail "no game runs"
tmx kill-server
socket=""
deadline=$((SECONDS + 10))
until grep -q "game ended (expired)" "$work/err"; do
    ((SECONDS < deadline)) || fail "the grace period never ended the game: $(cat "$work/err")"
    sleep 0.1
done
[[ -z "$(games_left)" ]] || fail "the expired game is still there"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the server ended with status $?"
echo "web server test passed"
