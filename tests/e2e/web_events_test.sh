#!/usr/bin/env bash
# What the class server makes of its games' events, with the real game and the supplied
# banks, through a client of its own in an 80 x 25 tmux pane: the page is told what the
# game waits for at each step of a turn (the level's choices, the answer pad's characters
# read from the banks, F1 only where the class lets it act), and again when it comes
# back; a child's reset of a Hall of Fame is logged with the class and the level; a game
# that fails has its own last line logged beside its end, and the page never shows it.
# Usage: web_events_test.sh <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_web
use_tmux

# The supplied banks, readied into the class; its children may reset the Hall of Fame.
mkdir -p "$work/4b"
start_web_server
stop_web_server
"$class_tool" hall-reset on --dir "$work/4b" >/dev/null || fail "the class setting was not made"
start_web_server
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
wait_log "class 4b: 127.0.0.1: a child reset the Hall of Fame of Level 3 - 4" 10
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
stop_web_server

# Without a settings file the server's games count the Hall's reset as off.
[[ -f "$work/4b/class.conf" ]] || fail "the class's settings file is not class.conf"
rm "$work/4b/class.conf"
start_web_server
token=$("$client" code "$url" "$code") || fail "the right code was refused: $token"
play_in_pane "$token" 3
enter_name "Ann"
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
enter_name "Ann"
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
wait_log "game ended \(error\): tolvane: " 10
grep "game ended (error): tolvane: " "$work/err" | grep -q "brennox.ssi" ||
    fail "the logged reason does not name the roster: $(cat "$work/err")"
capture | grep -q "^tolvane: " && fail "the game's error line reached the child's screen"
stop_web_server
echo "web events test passed"
