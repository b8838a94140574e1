#!/usr/bin/env bash
# The game in a real terminal (a detached 80 x 25 tmux pane): the title's glyphs, texts
# and colours, a key going on to the name prompt, a terminal made too small and large
# again, and the terminal given back sane when another process ends the game with
# SIGTERM.
# Usage: title_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_tmux

# The game's pid goes to game.pid, for the SIGTERM at the end.
write_pane_script "sh -c 'echo \$\$ > game.pid; exec \"\$0\"' \"$game\""
open_pane "bash $work/run.sh"

wait_for "Press any key to begin"
horizontal=$(printf '═%.0s' $(seq 28))
expect_at 2 25 "╔${horizontal}╗"
for r in 3 4 5 6 7 8 9 10; do
    expect_at "$r" 25 "║"
    expect_at "$r" 54 "║"
done
expect_at 11 25 "╚${horizontal}╝"
expect_at 4 30 "Tolvane"
expect_at 5 34 "Version 1.0"
expect_at 25 29 "Press any key to begin"
[[ -z "$(row 1)" && -z "$(row 12)" ]] || fail "the rest of the title screen is not blank"

# Colours: 7 on 0 is xterm 248 on 16, green 34, brown 130.
expect_colours 2 25 "248 16" "box"
expect_colours 10 54 "248 16" "box"
expect_colours 4 30 "34 16" "Tolvane"
expect_colours 5 44 "34 16" "version"
expect_colours 25 29 "130 16" "prompt"
[[ "$(pane_flags)" == "0 1" ]] || fail "cursor shown or no alternate screen: $(pane_flags)"

# Any key, an extended one too, leaves the title for the game.
tmx send-keys -t game F1
wait_for "Please enter your name:"
capture | grep -qF "Press any key" && fail "the title was not cleared"
expect_at 1 31 "TOLVANE"
expect_colours 1 31 "37 19" "header, cyan on blue"
expect_colours 2 36 "34 19" "date, green on blue"
expect_colours 25 1 "124 19" "ESC line, red on blue"
tmx send-keys -t game "Ab"
wait_for "Please enter your name: Ab"

# Too small a terminal: a notice, and keys wait; grown again, all is drawn anew.
tmx resize-window -t game -x 60 -y 20
wait_for "this one is 60 x 20."
tmx send-keys -t game "c"
sleep 0.2
capture | grep -qF "Please enter" && fail "the game was drawn on too small a terminal"
tmx resize-window -t game -x 80 -y 25
wait_for "Please enter your name: Abc"
expect_at 1 31 "TOLVANE"
expect_at 25 1 "ESC - exit program"

# Ended from outside, the game gives the terminal back.
kill -TERM "$(cat "$work/game.pid")"
wait_for "AFTERWARDS"
capture | grep -qF "EXIT=143" || fail "the game did not end with status 143"
expect_modes MODES icanon echo isig icrnl
[[ "$(pane_flags)" == "1 0" ]] || fail "cursor hidden or still on the alternate screen: $(pane_flags)"
echo "title test passed"
