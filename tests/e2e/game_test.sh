#!/usr/bin/env bash
# One whole game in a real terminal (a detached 80 x 25 tmux pane) with a bank built by
# the bank tool: register, a wrong and a right answer, stop, the Hall of Fame, ESC, and
# ESC at the name prompt handing over to the companion program with the game's own
# arguments. Checks the screens and the bytes of the files left behind.
# Usage: game_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_tmux

# The files the game writes are compared as hex bytes.
hex() { od -An -tx1 -v "$@" | tr -d ' \n'; }
text_hex() { printf '%s' "$1" | hex; }
repeat() { printf "%${2}s" '' | tr ' ' "$1"; }

cp "$source_dir/tests/e2e/fixtures/tulips_and_marbles.txt" level34.txt
build_bank level34.txt bnlvl34.dat
[[ "$(stat -c %s bnlvl34.dat)" -eq $((2 * 1679)) ]] || fail "the bank is not two records"
cat >vendora <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >vendora.args
SCRIPT
chmod +x vendora

# tmux's own terminal type, which has no background colour erase, so one test draws
# on a terminal other than an xterm.
write_pane_script "\"$game\" first \"second arg\"" tmux-256color
open_pane "bash $work/run.sh"
esc=$'\e'

wait_for "Press any key to begin"
tmx send-keys -t game Space
wait_for "Please enter your name:"
# A typo taken back.
tmx send-keys -t game -l "Zoey"
wait_for "Please enter your name: Zoey"
tmx send-keys -t game BSpace Enter
wait_for "Please choose your level"
expect_at 10 1 "Zoe has been added. Your total score so far is 0"
expect_at 16 33 "1) Level 3 - 4"
expect_at 17 33 "2) Level 5 - 6"
expect_at 25 1 "ESC - exit"
tmx send-keys -t game -l "1"
wait_for "Your answer:"

expect_at 3 1 "Person currently playing is Zoe"
expect_at 25 1 "Problem  1             Your total score so far is 0         F1 - Skip problem"
[[ "$(coloured_row 25)" == *"${esc}[38;5;124mProblem"* ]] || fail "the status row is not red"
if capture | grep -qF "tulips"; then
    answer=42 problem=1
else
    answer=17 problem=2
fi
expect_at 4 1 "  $( ((problem == 1)) && echo "Lena plants" || echo "Omar has")"

tmx send-keys -t game -l "5"
tmx send-keys -t game Enter
wait_for "Sorry. Try again."
expect_at 24 1 "Your answer: 5"
expect_at 24 40 "Sorry. Try again."
[[ "$(coloured_row 24)" == *"${esc}[38;5;231mSorry. Try again."* ]] || fail "the sorry message is not white"
tmx send-keys -t game BSpace
wait_gone "Sorry. Try again."
tmx send-keys -t game -l "$answer"
tmx send-keys -t game Enter
wait_for "That's right!"
wait_for "Want to do another problem?"
expect_at 24 40 "That's right!"
expect_at 25 1 "Problem  1             Your total score so far is   450     F1 - Skip problem"

# The roster holds the new total and the problem marked done.
map=$(repeat X 175)
map="${map:0:$((problem - 1))}D${map:$problem}"
want=$(text_hex "Zoe$(repeat ' ' 27)$map")0000e143202033
[[ "$(hex brennox.ssi)" == "$want" ]] || fail "roster bytes: $(hex brennox.ssi)"

tmx send-keys -t game -l "n"
wait_for "The Tolvane Hall of Fame"
today=$(date +%m-%d-%Y)
expect_at 4 22 "The Tolvane Hall of Fame"
expect_at 8 1 "Zoe"
expect_at 8 55 "   450    $today"
expect_at 9 55 "     0"
expect_at 21 1 "Congratulations! Your score made the Hall of Fame in position    1"
expect_at 25 1 "ESC - Exit                      F1 - Reset scores"
[[ "$(coloured_row 8)" == "${esc}[38;5;231mZoe"* ]] || fail "the new entry is not white"
[[ "$(coloured_row 21)" == *"${esc}[5m 1 "* ]] || fail "the rank does not blink"
want="$(text_hex "Zoe$(repeat ' ' 47)")0000e1432020$(text_hex "$today")"
for _ in 2 3 4 5 6 7 8 9 10; do want+="$(repeat 0 108)2020$(repeat 0 20)"; done
[[ "$(hex bnlvl34.scr)" == "$want" ]] || fail "Hall of Fame bytes: $(hex bnlvl34.scr)"

tmx send-keys -t game Escape
wait_for "Please enter your name:"
expect_at 25 1 "ESC - exit program"
capture | grep -qF "Hall of Fame" && fail "the Hall of Fame was not cleared"

tmx send-keys -t game Escape
wait_for "EXIT=0"
[[ -f vendora.args ]] || fail "the companion program did not run"
[[ "$(cat vendora.args)" == $'first\nsecond arg' ]] || fail "the companion got: $(cat vendora.args)"
[[ "$(stat -c %s brennox.ssi)" -eq 212 ]] || fail "the roster changed size"
echo "game test passed"
