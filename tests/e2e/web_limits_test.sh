#!/usr/bin/env bash
# The class server against those who would take it from a class, each attack from
# loopback addresses (127.0.0.2 to 127.0.0.200), bounded in count and time: 2000 idle
# connections from one address, one address taking the class's games and sign-ins, a
# guesser that changes address at every try, a guesser behind the school's proxy, the
# descriptors running out, a page flooding REDRAW, and a slow reader of a big response.
# Each time a child elsewhere (or a browser that has not failed) still gets in.
# Usage: web_limits_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_web
helpers=()
# shellcheck disable=SC2317  # called by the trap
finish() {
    local pid
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
    cleanup
}
trap finish EXIT
mkdir -p "$work/4b"

# CPU time of a process in clock ticks, user and system.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Opens the game's WebSocket of session $1 from address $3 in the background; its frames
# go to events.$2.
play_quietly() {
    "$client" --from "$3" play "${url}ws" "$1" "$origin" "$work/events.$2" </dev/null >/dev/null 2>&1 &
    helpers+=($!)
}

# The limits' options refuse what they cannot mean, with status 2 and the option named.
for bad in "--trusted-proxy school.example" "--trusted-proxy 10.0.0.1:80" "--address-games 0" \
    "--address-connections none" "--max-connections 0" "--request-time 301"; do
    # shellcheck disable=SC2086  # the option and its value are two words
    "$server" --dir "$work/4b" --state "$work/state" $bad >/dev/null 2>refused.txt
    status=$?
    ((status == 2)) || fail "$bad: status $status"
    grep -qF -- "${bad%% *}" refused.txt || fail "$bad: $(cat refused.txt)"
done

start_web_server --request-time 2

# 2000 connections from one address that send nothing take 64 places and lock no one
# out; those it keeps are let go once the request time is over.
"$client" --from 127.0.0.2 hold "$url" 2000 1 >held.txt &
hold_pid=$!
sleep 0.5
[[ "$(timeout 5 "$client" --from 127.0.0.3 get "$url")" == 200 ]] || fail "a browser was locked out by 2000 connections"
wait "$hold_pid"
read -r _ held <held.txt
echo "held=$held"; ((held <= 64)) || fail "one address kept $held connections"
wait_log "127.0.0.2: refused: too many connections from this address"
"$client" --from 127.0.0.2 hold "$url" 3 3 >held.txt
[[ "$(cat held.txt)" == "held 0" ]] || fail "connections that send nothing were kept past the request time: $(cat held.txt)"

# One address with the code takes six games, not the class's forty; a child elsewhere
# still gets one. A flood of right codes from it opens only so many sessions.
for k in $(seq 1 8); do
    token=$("$client" --from 127.0.0.4 code "$url" "$code") || fail "the right code was refused: $token"
    play_quietly "$token" "$k" 127.0.0.4
done
deadline=$((SECONDS + 10))
until (($(grep -l "refused place" events.* 2>/dev/null | wc -l) == 2)); do
    ((SECONDS < deadline)) || fail "not two of eight games refused: $(cat events.* 2>/dev/null)"
    sleep 0.1
done
token=$("$client" --from 127.0.0.5 code "$url" "$code") || fail "the right code was refused elsewhere: $token"
play_quietly "$token" 9 127.0.0.5
wait_log "class 4b: 127.0.0.5: game started"
(($(games_left | wc -l) == 7)) || fail "$(games_left | wc -l) games run, not 7"
sessions=0
for k in $(seq 1 40); do
    "$client" --from 127.0.0.6 code "$url" "$code" >/dev/null && sessions=$((sessions + 1))
done
echo "sessions=$sessions"; ((sessions < 40)) || fail "one address opened 40 sessions"
for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
helpers=()

# A child's browser that came before the guessing, and one from another network after it.
child=$("$client" --from 127.0.0.201 visit "$url") || fail "the code page gave no browser cookie: $child"
# A guesser that changes address at every try and keeps no cookie: only a few of its
# guesses are looked at, and the class still signs in.
read -r _ looked _ refused <<<"$("$client" guess "$url" 2 200 3000)"
echo "looked=$looked refused=$refused"; ((looked <= 300)) || fail "a rotating guesser had $looked guesses looked at"
((refused >= 2500)) || fail "a rotating guesser was refused $refused times in 3000"
"$client" --from 127.0.0.201 --cookie "$child" code "$url" "$code" >/dev/null ||
    fail "a browser that had not failed was refused the right code"
other=$("$client" --from 127.0.1.7 visit "$url") || fail "another network's browser got no cookie: $other"
"$client" --from 127.0.1.7 --cookie "$other" code "$url" "$code" >/dev/null ||
    fail "another network's browser was refused the right code"
wait_log "refused [0-9]+ more times? in the minute: a wrong class code|refused: too many wrong class codes"

# A slow reader gets the whole of a big response, however long past the request time.
xterm=$(awk '$1 == "xterm.mjs" { print $2 }' "$build_dir/web/static-files.txt")
got=$(timeout 20 "$client" slow-get "${url}static/$xterm" 80000) || fail "a slow reader's response was cut: $got"

# A page flooding REDRAW holds its game to a few redraws a second.
token=$("$client" --from 127.0.0.12 code "$url" "$code") || fail "the right code was refused: $token"
earlier=$(games_left)
"$client" --from 127.0.0.12 redraws "${url}ws" "$token" "$origin" 3 >redraws.txt &
flood_pid=$!
deadline=$((SECONDS + 5))
game_pid=""
until [[ -n "$game_pid" ]]; do
    ((SECONDS < deadline)) || fail "the flooding page has no game"
    sleep 0.05
    game_pid=$(games_left | grep -vxF "${earlier:-none}" | head -1)
done
sleep 0.5
before=$(cpu_ticks "$game_pid")
sleep 2
used=$(($(cpu_ticks "$game_pid") - before))
wait "$flood_pid"
echo "redraw used=$used $(cat redraws.txt)"; ((used < 40)) || fail "REDRAW flood: the game used $used ticks of 200: $(cat redraws.txt)"
read -r _ sent _ _ bytes _ <redraws.txt
((sent > 1000 && bytes > 0)) || fail "the flood: $(cat redraws.txt)"
stop_web_server

# Behind the school's proxy every child is one address: a guesser among them is held
# by its own, forwarded, address; the class signs in, typos and all. A client that is no
# trusted proxy is not believed.
start_web_server --trusted-proxy 127.0.0.9
for k in $(seq 1 100); do
    "$client" --from 127.0.0.9 --forwarded-for "198.51.100.1, 10.1.1.66" code "$url" WRONGCODE >/dev/null
done
wait_log "10.1.1.66: refused: too many wrong class codes"
for k in $(seq 1 30); do
    "$client" --from 127.0.0.9 --forwarded-for "10.1.2.$k" code "$url" TYPO >/dev/null
    "$client" --from 127.0.0.9 --forwarded-for "10.1.2.$k" code "$url" "$code" >/dev/null ||
        fail "child $k behind the proxy was locked out"
done
refused=0
for k in $(seq 1 100); do
    [[ "$("$client" --from 127.0.0.10 --forwarded-for "10.9.$k.1" code "$url" WRONGCODE)" == "status 429" ]] &&
        refused=$((refused + 1))
done
((refused > 0)) || fail "a client that is no proxy chose its address"
wait_log "127.0.0.10: refused: too many wrong class codes"
stop_web_server

# A full server: an outsider of two networks holds all its places, waiting; a browser
# of another network takes the place of one of them.
start_web_server --max-connections 100 --request-time 5
"$client" --from 127.0.1.2 hold "$url" 60 2 >/dev/null &
helpers+=($!)
"$client" --from 127.0.2.2 hold "$url" 60 2 >/dev/null &
helpers+=($!)
sleep 0.7
[[ "$(timeout 5 "$client" --from 127.0.0.3 get "$url")" == 200 ]] || fail "two networks filled the server"
wait "${helpers[@]}"
helpers=()
stop_web_server

# A class behind one address that may play 20 games may hold the connections of 20 pages
# loading at once, unless the connections from one address are set apart from it.
for limits in "--address-games 20:160" "--address-connections 40 --address-games 20:40"; do
    # shellcheck disable=SC2086  # the options are words
    start_web_server ${limits%:*} --request-time 2
    "$client" --from 127.0.3.2 hold "$url" 400 1 >held.txt
    read -r _ held <held.txt
    echo "${limits%:*}: held=$held"
    ((held == ${limits#*:})) || fail "${limits%:*}: one address held $held connections, not ${limits#*:}"
    stop_web_server
done

# Out of descriptors, the accept loop rests instead of spinning, and serves again after.
# The last server's lines go first, so that they are not taken for this one's.
: >"$work/out"
(
    ulimit -n 40
    exec "$server" --dir "$work/4b" --listen 127.0.0.1:0 --state "$work/state" >"$work/out" 2>"$work/err"
) &
server_pid=$!
await_web_server
# A browser served first, as at the start of a lesson.
[[ "$(timeout 5 "$client" get "$url")" == 200 ]] || fail "the server with few descriptors answered nothing"
"$client" --from 127.0.0.11 hold "$url" 60 3 >/dev/null &
hold_pid=$!
sleep 0.5
before=$(cpu_ticks "$server_pid")
sleep 2
used=$(($(cpu_ticks "$server_pid") - before))
echo "emfile used=$used"; ((used < 30)) || fail "out of descriptors the server used $used ticks of 200"
wait "$hold_pid"
[[ "$(timeout 5 "$client" get "$url")" == 200 ]] || fail "the server answered nothing after its descriptors came back"
stop_web_server

# Under TLS: only forward-secret AEAD suites, and Strict-Transport-Security.
if command -v openssl >/dev/null 2>&1; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
        -subj /CN=127.0.0.1 >/dev/null 2>&1 || fail "openssl made no certificate"
    start_web_server --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
    where=${url#https://}
    where=${where%/}
    for cipher in AES128-SHA AES256-GCM-SHA384 ECDHE-RSA-AES128-SHA DHE-RSA-AES128-GCM-SHA256; do
        timeout 5 openssl s_client -connect "$where" -tls1_2 -cipher "$cipher" </dev/null >/dev/null 2>&1 &&
            fail "TLS 1.2 took $cipher"
    done
    for cipher in ECDHE-RSA-AES128-GCM-SHA256 ECDHE-RSA-CHACHA20-POLY1305; do
        timeout 5 openssl s_client -connect "$where" -tls1_2 -cipher "$cipher" </dev/null >/dev/null 2>&1 ||
            fail "TLS 1.2 refused $cipher"
    done
    timeout 5 openssl s_client -connect "$where" -tls1_3 </dev/null >/dev/null 2>&1 || fail "TLS 1.3 was refused"
    answer=$(printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' |
        timeout 10 openssl s_client -quiet -connect "$where" 2>/dev/null)
    grep -q "^Strict-Transport-Security: max-age=31536000" <<<"$answer" || fail "no HSTS under TLS: $answer"
    stop_web_server
fi
echo "web limits test passed"
