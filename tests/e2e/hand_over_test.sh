#!/usr/bin/env bash
# ESC at the name prompt in a real terminal (a detached tmux pane): the companion
# program gets a sane terminal and the game's arguments; a companion that cannot be
# run brings the game back onto its screen with the run-time error report.
# Usage: hand_over_test.sh <tolvane> <tolvane-bank> <source-dir>
set -u
game=$(realpath "$1")
export LC_ALL=C.UTF-8

if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is missing: skipped"
    exit 0
fi

work=$(mktemp -d)
socket="tolvane-hand-over-$$-$RANDOM"
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tmx kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"  # tmux leaves its socket behind
    rm -rf "$work"
}
trap cleanup EXIT

capture() { tmx capture-pane -p -J -t game; }
fail() {
    echo "FAIL: $*"
    echo "--- the pane:"
    capture
    exit 1
}
wait_for() {
    local deadline=$((SECONDS + ${2:-10}))
    until capture | grep -qF -- "$1"; do
        ((SECONDS < deadline)) || fail "\"$1\" never showed"
        sleep 0.05
    done
}
pane_flags() { tmx display-message -p -t game '#{cursor_flag} #{alternate_on}'; }
modes_sane() {
    local modes
    modes=$(capture | grep "^$1")
    for mode in icanon echo isig; do
        [[ " $modes " == *" $mode "* ]] || fail "$mode is not on in: $modes"
    done
}

cat >"$work/run.sh" <<EOF
# tmux sets TERM to its own; the game is to see an xterm.
export TERM=xterm-256color LANG=C.UTF-8
cd "$work"
"$game" "\$@"
echo "EXIT=\$?"
echo "MODES \$(stty -a | tr '\n' ' ')"
echo "AFTERWARDS"
exec sleep 600
EOF
# Leaves the title, then presses ESC at the name prompt.
run_to_escape() {
    tmx kill-session -t game >/dev/null 2>&1
    tmx new-session -d -s game -x 80 -y 25 \
        "bash $work/run.sh $*" || fail "tmux did not start"
    wait_for "Press any key to begin"
    tmx send-keys -t game Space
    wait_for "Please enter your name:"
    tmx send-keys -t game Escape
}

cat >"$work/vendora" <<'EOF'
#!/bin/sh
echo "COMPANION $0 $*"
echo "COMPANION-MODES $(stty -a | tr '\n' ' ')"
EOF
chmod +x "$work/vendora"
run_to_escape one two
wait_for "AFTERWARDS"
capture | grep -qF "COMPANION ./vendora one two" || fail "the companion did not get the arguments"
modes_sane COMPANION-MODES
capture | grep -qF "EXIT=0" || fail "the companion's status is not the program's"
[[ "$(pane_flags)" == "1 0" ]] || fail "cursor hidden or still on the alternate screen: $(pane_flags)"

# A file that is no program: the game takes the terminal again and reports.
printf 'not a program\n' >"$work/vendora"
run_to_escape
wait_for "Hit any key to return to system"
capture | grep -qF "Path/File access error in module BRENNOX  at address " || fail "no report"
[[ "$(pane_flags)" == "0 1" ]] || fail "the game did not take the terminal again: $(pane_flags)"
# Keys during the report's pause are dropped: press one until the game ends.
deadline=$((SECONDS + 10))
until capture | grep -qF "AFTERWARDS"; do
    ((SECONDS < deadline)) || fail "no key ended the report"
    tmx send-keys -t game x
    sleep 0.3
done
capture | grep -qF "EXIT=255" || fail "the report did not end with status 255"
modes_sane MODES
[[ "$(pane_flags)" == "1 0" ]] || fail "cursor hidden or still on the alternate screen: $(pane_flags)"
echo "hand-over test passed"
