#!/usr/bin/env bash
# What the class server makes of its games' events, with the real game and the supplied
# banks, through a client of its own in an 80 x 25 tmux pane: the page is told what the
# game waits for at each step of a turn (the level's choices, the answer pad's characters
# read from the banks, F1 only where the class lets it act), and again when it comes
# back; a child's reset of a Hall of Fame is logged with the class and the level; a game
# that fails has its own last line logged beside its end, and the page never shows it.
# Usage: web_events_test.sh <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
server=$build_dir/tolvane-web
client=$build_dir/tests/web_client
if [[ ! -x "$server" || ! -x "$client" ]]; then
    echo "tolvane-web is not built: skipped"
    exit 77
fi
use_tmux
server_pid=""
trap '[[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null; cleanup' EXIT

# Starts the server on the class 4b; sets $url, $origin, $code and $server_pid.
start_server() {
    : >"$work/out"
    "$server" --dir "$work/4b" --listen 127.0.0.1:0 --state "$work/state" >"$work/out" 2>"$work/err" &
    server_pid=$!
    local deadline=$((SECONDS + 10))
    until grep -q "^class " "$work/out"; do
        kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat "$work/err")"
        ((SECONDS < deadline)) || fail "the server never said where it listens"
        sleep 0.05
    done
    url=$(sed -n 's/^listening on //p' "$work/out")
    origin=${url%/}
    code=$(sed -n 's/^class 4b: code //p' "$work/out")
}
stop_server() {
    kill -TERM "$server_pid"
    wait "$server_pid" || fail "the server ended with status $?: $(cat "$work/err")"
    server_pid=""
}
play_in_pane() {
    write_pane_script "\"$client\" play \"${url}ws\" \"$1\" \"$origin\" \"$work/events.$2\""
    if tmx has-session -t game 2>/dev/null; then
        tmx respawn-pane -k -t game "bash $work/run.sh"
    else
        open_pane "bash $work/run.sh"
    fi
}
# Waits for the frame $2 (as the client notes it) on connection $1.
wait_event() {
    local deadline=$((SECONDS + 10))
    until grep -qxF -- "$2" "$work/events.$1" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "no \"$2\" on connection $1: $(cat "$work/events.$1" 2>/dev/null); the log: $(cat "$work/err")"
        sleep 0.05
    done
}
wait_log() {
    local deadline=$((SECONDS + 10))
    until grep -qF -- "$1" "$work/err"; do
        ((SECONDS < deadline)) || fail "no \"$1\" in the log: $(cat "$work/err")"
        sleep 0.05
    done
}

# The supplied banks, readied into the class; its children may reset the Hall of Fame.
mkdir -p "$work/4b"
start_server
stop_server
"$class_tool" hall-reset on --dir "$work/4b" >/dev/null || fail "the class setting was not made"
start_server
token=$("$client" code "$url" "$code") || fail "the right code was refused: $token"

play_in_pane "$token" 1
wait_event 1 "state wait key"
wait_for "Press any key to begin"
tmx send-keys -t game Space
wait_event 1 "state wait name"
wait_for "Please enter your name:"
tmx send-keys -t game -l "Ann"
tmx send-keys -t game Enter
wait_event 1 "state wait level|choice 1 Level 3 - 4|choice 2 Level 5 - 6"
tmx send-keys -t game -l "1"
# The supplied banks' answers have fractions, times, decimals and negative numbers.
wait_event 1 "state wait answer f1=skip|pad .-/:"
wait_for "Your answer:"
tmx send-keys -t game F1
wait_event 1 "state wait yesno"
tmx send-keys -t game -l "n"
wait_event 1 "state wait hall f1=reset"
wait_for "The Tolvane Hall of Fame"
tmx send-keys -t game F1
wait_event 1 "state wait reset"
tmx send-keys -t game -l "y"
wait_log "class 4b: 127.0.0.1: a child reset the Hall of Fame of Level 3 - 4"
wait_event 1 "state wait hall f1=reset"

# A page that comes back is told again where the game is.
tmx kill-server
socket=""
use_tmux
play_in_pane "$token" 2
wait_event 2 "state wait hall f1=reset"
wait_for "The Tolvane Hall of Fame"
capture | grep -q "wait " && fail "an event reached the terminal"
tmx send-keys -t game Escape
wait_event 2 "state wait name"
tmx send-keys -t game Escape
wait_event 2 "ended over"
stop_server

# Without a settings file the server's games count the Hall's reset as off.
[[ -f "$work/4b/class.conf" ]] || fail "the class's settings file is not class.conf"
rm "$work/4b/class.conf"
start_server
token=$("$client" code "$url" "$code") || fail "the right code was refused: $token"
play_in_pane "$token" 3
wait_for "Press any key to begin"
tmx send-keys -t game Space
wait_for "Please enter your name:"
tmx send-keys -t game -l "Ann"
tmx send-keys -t game Enter
wait_event 3 "state wait answer f1=skip|pad .-/:"
tmx send-keys -t game F1
wait_event 3 "state wait yesno"
tmx send-keys -t game -l "n"
wait_event 3 "state wait hall"
tmx send-keys -t game Escape
wait_event 3 "state wait name"

# A game that fails: its roster cannot be read. The game's own reason is in the log
# beside its end, and not on the child's screen.
tmx send-keys -t game Escape
wait_event 3 "ended over"
mv "$work/4b/brennox.ssi" "$work/brennox.ssi"
mkdir "$work/4b/brennox.ssi"
play_in_pane "$token" 4
wait_for "Press any key to begin"
tmx send-keys -t game Space
wait_for "Please enter your name:"
tmx send-keys -t game -l "Ann"
tmx send-keys -t game Enter
wait_for "Hit any key to return to system"
# The report lets a second go by and drops the keys typed meanwhile, as a report does;
# its key wait is told after that second, so a key sent on the news counts.
deadline=$((SECONDS + 10))
until [[ "$(tail -n 1 "$work/events.4")" == "state wait key" ]]; do
    ((SECONDS < deadline)) || fail "the report's wait: $(cat "$work/events.4")"
    sleep 0.05
done
tmx send-keys -t game Space
wait_event 4 "ended error"
wait_log "game ended (error): tolvane: "
grep "game ended (error): tolvane: " "$work/err" | grep -q "brennox.ssi" ||
    fail "the logged reason does not name the roster: $(cat "$work/err")"
capture | grep -q "^tolvane: " && fail "the game's error line reached the child's screen"
stop_server
echo "web events test passed"
