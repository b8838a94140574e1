#!/usr/bin/env bash
# The game in a real terminal (a detached 80 x 25 tmux pane): the title's glyphs, texts
# and colours, a key going on to the name prompt, a terminal made too small and large
# again, and the terminal given back sane when another process ends the game with
# SIGTERM.
# Usage: title_test.sh <tolvane> <tolvane-bank> <source-dir>
set -u
game=$(realpath "$1")
export LC_ALL=C.UTF-8

if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is missing: skipped"
    exit 0
fi

work=$(mktemp -d)
socket="tolvane-title-$$-$RANDOM"
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tmx kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

capture() { tmx capture-pane -p -t game "$@"; }
fail() {
    echo "FAIL: $*"
    echo "--- the pane:"
    capture
    exit 1
}
# Waits until the pane shows the text, at most $2 seconds.
wait_for() {
    local deadline=$((SECONDS + ${2:-10}))
    until capture | grep -qF -- "$1"; do
        ((SECONDS < deadline)) || fail "\"$1\" never showed"
        sleep 0.05
    done
}
row() { capture | sed -n "${1}p"; }
coloured_row() { capture -e | sed -n "${1}p"; }
# Asserts that row $1 holds $3 from column $2 on.
expect_at() {
    local line
    line=$(row "$1")
    [[ "${line:$(($2 - 1)):${#3}}" == "$3" ]] || fail "row $1, column $2: expected \"$3\", got \"$line\""
}
pane_flags() { tmx display-message -p -t game '#{cursor_flag} #{alternate_on}'; }

# The pane's shell reports how the game ended and the terminal's modes afterwards.
cat >"$work/run.sh" <<EOF
cd "$work"
sh -c 'echo \$\$ > game.pid; exec "\$0"' "$game"
echo "EXIT=\$?"
echo "MODES \$(stty -a | tr '\n' ' ')"
echo "AFTERWARDS"
exec sleep 600
EOF
tmx new-session -d -s game -x 80 -y 25 -e TERM=xterm-256color -e LANG=C.UTF-8 "bash $work/run.sh" ||
    fail "tmux did not start"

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

# Colours: 7 on 0 (xterm 248 on 16), green "Tolvane" (34), brown prompt (130).
esc=$'\e'
[[ "$(coloured_row 1)" == *"${esc}[38;5;248m${esc}[48;5;16m"* ]] || fail "the box is not light grey on black"
[[ "$(coloured_row 4)" == *"${esc}[38;5;34mTolvane"* ]] || fail "Tolvane is not green"
[[ "$(coloured_row 5)" == *"${esc}[38;5;34mVersion 1.0"* ]] || fail "the version is not green"
[[ "$(coloured_row 25)" == *"${esc}[38;5;130mPress any key to begin"* ]] || fail "the prompt is not brown"
[[ "$(pane_flags)" == "0 1" ]] || fail "cursor shown or no alternate screen: $(pane_flags)"

# Any key, an extended one too, leaves the title for the game.
tmx send-keys -t game F1
wait_for "Please enter your name:"
capture | grep -qF "Press any key" && fail "the title was not cleared"
expect_at 1 31 "TOLVANE"
[[ "$(coloured_row 1)" == *"${esc}[38;5;37m${esc}[48;5;19m"* ]] || fail "the header is not cyan on blue"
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
modes=$(capture -J | grep '^MODES')
for mode in icanon echo isig icrnl; do
    [[ " $modes " == *" $mode "* ]] || fail "$mode is not back on: $modes"
done
[[ "$(pane_flags)" == "1 0" ]] || fail "cursor hidden or still on the alternate screen: $(pane_flags)"
echo "title test passed"
