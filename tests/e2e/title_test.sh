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
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"  # tmux leaves its socket behind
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
# Asserts that row $1 holds $3 from column $2 on.
expect_at() {
    local line
    line=$(row "$1")
    [[ "${line:$(($2 - 1)):${#3}}" == "$3" ]] || fail "row $1, column $2: expected \"$3\", got \"$line\""
}
# The colours of the cell at row $1, column $2 as "foreground background" (xterm-256
# numbers, or "default"), from the SGR codes of the capture, whose state carries over.
cell_colours() {
    local want_row=$1 want_column=$2 fg=default bg=default row=0 column line i char params
    local -a codes
    while IFS= read -r line; do
        row=$((row + 1))
        column=0
        i=0
        while ((i < ${#line})); do
            char=${line:i:1}
            if [[ "$char" == $'\e' ]]; then
                params=${line:i+2}
                params=${params%%m*}
                i=$((i + 3 + ${#params}))
                IFS=';' read -ra codes <<<"${params:-0}"
                local k=0
                while ((k < ${#codes[@]})); do
                    case "${codes[k]}" in
                    0 | "") fg=default bg=default ;;
                    38) fg=${codes[k + 2]} k=$((k + 2)) ;;
                    48) bg=${codes[k + 2]} k=$((k + 2)) ;;
                    39) fg=default ;;
                    49) bg=default ;;
                    3[0-7]) fg=$((codes[k] - 30)) ;;
                    4[0-7]) bg=$((codes[k] - 40)) ;;
                    esac
                    k=$((k + 1))
                done
                continue
            fi
            column=$((column + 1))
            if ((row == want_row && column == want_column)); then
                echo "$fg $bg"
                return
            fi
            i=$((i + 1))
        done
        ((row == want_row)) && break
    done < <(capture -e)
    echo "no cell"
}
expect_colours() {
    local got
    got=$(cell_colours "$1" "$2")
    [[ "$got" == "$3" ]] || fail "row $1, column $2: colours \"$got\", expected \"$3\" ($4)"
}
pane_flags() { tmx display-message -p -t game '#{cursor_flag} #{alternate_on}'; }

# The pane's shell reports how the game ended and the terminal's modes afterwards.
cat >"$work/run.sh" <<EOF
# tmux sets TERM to its own; the game is to see an xterm.
export TERM=xterm-256color LANG=C.UTF-8
cd "$work"
sh -c 'echo \$\$ > game.pid; exec "\$0"' "$game"
echo "EXIT=\$?"
echo "MODES \$(stty -a | tr '\n' ' ')"
echo "AFTERWARDS"
exec sleep 600
EOF
tmx new-session -d -s game -x 80 -y 25 "bash $work/run.sh" ||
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
modes=$(capture -J | grep '^MODES')
for mode in icanon echo isig icrnl; do
    [[ " $modes " == *" $mode "* ]] || fail "$mode is not back on: $modes"
done
[[ "$(pane_flags)" == "1 0" ]] || fail "cursor hidden or still on the alternate screen: $(pane_flags)"
echo "title test passed"
