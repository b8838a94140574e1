#!/usr/bin/env bash
# The class server's configuration file and SIGHUP, with two games running: the file's
# settings hold and the command line's override them; SIGHUP reads the configuration and
# the classes file again, ends no game (both save as they play on and at their end), a
# class new in the file is served after it, and one gone from it opens no session while
# its running game goes on. A file the server cannot follow stops it with one line.
# Usage: web_reload_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_web
use_tmux

mkdir -p "$work/4b" "$work/5a"
cp "$source_dir/tests/e2e/fixtures/tulips_and_marbles.txt" level34.txt
build_bank level34.txt "$work/4b/bnlvl34.dat"
printf '4b %s\n' "$work/4b" >"$work/classes"
cat >"$work/web.conf" <<CONF
# The school's settings.
listen = 127.0.0.1:1
max-games 5
classes $work/classes
CONF

# A wrong line stops the server (or a command) at once, with one line naming the file,
# the line and the setting as the file writes it. Each case: the file's lines | the
# command line | what the error says after "FILE:".
while IFS='|' read -r lines command said; do
    printf '%b' "$lines" >"$work/wrong.conf"
    # shellcheck disable=SC2086 # the command line's words
    "$server" $command --config "$work/wrong.conf" --state "$work/state" >"$work/out" 2>"$work/err" </dev/null
    status=$?
    ((status == 2)) || fail "$lines: status $status: $(cat "$work/err")"
    [[ "$(cat "$work/err")" == "tolvane-web: $work/wrong.conf:$said (tolvane-web --help tells the options)" ]] || fail "$lines: $(cat "$work/err")"
done <<'CASES'
listen 127.0.0.1:0\nlisten-twice 1\n||2: listen-twice is no setting of the server
# the school's\n\ngrace 99999999\n||3: grace wants a whole number from 0 to 86400
listen = nowhere\n|--listen 127.0.0.1:0|1: listen wants ADDRESS:PORT, such as 127.0.0.1:8080 or [::1]:8080
max-games 0\n|code|1: max-games wants a whole number from 1 to 10000
base-path /a/\n||1: base-path wants /PREFIX of letters, digits and - _ . ~, not ending in /
tls-cert /etc/cert.pem\n||1: tls-cert needs tls-key too
max-games 5\ntls-key /etc/key.pem\n||2: tls-key needs tls-cert too
dir /srv/4b\nclasses /srv/classes\n||2: classes and dir (line 1) exclude each other
CASES

# The command line's --listen overrides the file's.
"$server" --config "$work/web.conf" --listen 127.0.0.1:0 --state "$work/state" >"$work/out" 2>"$work/err" &
server_pid=$!
await_web_server
[[ "$url" =~ ^http://127\.0\.0\.1:[0-9]+/$ && "$url" != *:1/ ]] || fail "listening on: $url"
# The commands read the file too: the classes and the state are the server's.
[[ "$("$server" code --config "$work/web.conf" --state "$work/state")" == "class 4b: code $code" ]] ||
    fail "code through the configuration: $("$server" code --config "$work/web.conf" --state "$work/state" 2>&1)"

# Two games, each in a pane of its own (tmux sessions "game" and "two").
play_in() {
    printf '"%s" play "%sws" "%s" "%s" "%s"\nexec sleep 600\n' "$client" "$url" "$2" "$origin" "$work/events.$1" \
        >"$work/run.$1.sh"
    tmx new-session -d -s "$1" -x 80 -y 25 "bash $work/run.$1.sh" || fail "tmux did not start"
}
shows() { tmx capture-pane -p -t "$1" | grep -qF -- "$2"; }
wait_in() {
    local deadline=$((SECONDS + 10))
    until shows "$1" "$2"; do
        ((SECONDS < deadline)) || fail "\"$2\" never showed in $1: $(tmx capture-pane -p -t "$1")"
        sleep 0.05
    done
}
keys() { tmx send-keys -t "$1" "${@:2}"; }
answer_in() {
    local answer=17
    shows "$1" "tulips" && answer=42
    keys "$1" -l "$answer"
    keys "$1" Enter
}

ann=$("$client" code "$url" "$code") || fail "the code was refused: $ann"
bea=$("$client" code "$url" "$code") || fail "the code was refused: $bea"
play_in game "$ann"
play_in two "$bea"
for pane in game two; do
    wait_in "$pane" "Press any key to begin"
    keys "$pane" Space
    wait_in "$pane" "Please enter your name:"
done
keys game -l Ann
keys game Enter
keys two -l Bea
keys two Enter
for pane in game two; do
    wait_in "$pane" "Please choose your level"
    keys "$pane" -l 1
    wait_in "$pane" "Your answer:"
done
answer_in game
wait_in game "Want to do another problem?"
before=$(games_left | sort)
(($(wc -l <<<"$before") == 2)) || fail "two games do not run: $before"

# SIGHUP with both games running: 5a is new in the classes file, 4b is gone from it.
printf '5a %s\n' "$work/5a" >"$work/classes"
kill -HUP "$server_pid"
deadline=$((SECONDS + 10))
until grep -q "the configuration and the classes are read again" "$work/err"; do
    ((SECONDS < deadline)) || fail "SIGHUP was not heard: $(cat "$work/err")"
    sleep 0.05
done
kill -0 "$server_pid" 2>/dev/null || fail "SIGHUP ended the server"
[[ "$(games_left | sort)" == "$before" ]] || fail "SIGHUP ended a game: $(games_left)"
grep -q "^ended" "$work/events.game" "$work/events.two" && fail "a page was told its game ended"
grep -qx "tolvane-web: class 5a: SIGHUP: the class is served from now on" "$work/err" || fail "5a is not served: $(cat "$work/err")"
grep -qx "tolvane-web: class 4b: SIGHUP: the class is closed: its games go on to their end" "$work/err" || fail "4b is not closed: $(cat "$work/err")"
grep -qx "tolvane-web: SIGHUP: the configuration and the classes are read again" "$work/err" ||
    fail "the reload's own line is not clean: $(grep SIGHUP "$work/err")"

# The new class: its code opens a session and the game page.
new=$("$server" code --config "$work/web.conf" --state "$work/state" | sed -n 's/^class 5a: code //p')
[[ -n "$new" ]] || fail "5a has no code"
child=$("$client" code "$url" "$new") || fail "the new class's code was refused: $child"
[[ "$("$client" get "${url}play" "$child")" == 200 ]] || fail "the new class's session does not open the game"
# The class gone: its code opens nothing; its games play on and save.
[[ "$("$client" code "$url" "$code")" == "status "* ]] || fail "the closed class's code still opens a session"
keys two Escape
wait_in two "The Tolvane Hall of Fame"
keys game -l n
wait_in game "The Tolvane Hall of Fame"
for pane in game two; do
    keys "$pane" Escape
    wait_in "$pane" "Please enter your name:"
    keys "$pane" Escape
done
deadline=$((SECONDS + 10))
until grep -qx "ended over" "$work/events.game" && grep -qx "ended over" "$work/events.two"; do
    ((SECONDS < deadline)) || fail "the games did not end as they do: $(cat "$work/events.game" "$work/events.two")"
    sleep 0.05
done
[[ -z "$(games_left)" ]] || fail "a game is left"
grep -q "Ann" "$work/4b/bnlvl34.scr" || fail "Ann's game did not save its Hall of Fame"
grep -aq "Ann" "$work/4b/brennox.ssi" || fail "the roster does not hold Ann"
grep -aq "Bea" "$work/4b/brennox.ssi" || fail "the roster does not hold Bea"
# Its sessions ended with their games.
[[ "$("$client" get "${url}play" "$ann")" == "303 /" ]] || fail "the closed class's session outlived its game"

stop_web_server
echo "web reload test passed"
