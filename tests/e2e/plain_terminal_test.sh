#!/usr/bin/env bash
# The game on terminals that are no xterm, in a detached tmux pane: a VT100 (no colours,
# padding in its strings) and the Linux console (eight colours, no alternate screen).
# Without colours the name field shows in reverse video; ended by SIGTERM, the game
# gives the terminal back with no terminfo padding written out as text.
# Usage: plain_terminal_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_tmux

for term in vt100 linux; do
    if ! infocmp "$term" >/dev/null 2>&1; then
        echo "no terminfo entry for $term: skipped"
        exit 77
    fi
    rm -f "$work/game.pid"
    write_pane_script "sh -c 'echo \$\$ > game.pid; exec \"\$0\"' \"$game\"" "$term"
    tmx kill-session -t game >/dev/null 2>&1
    open_pane "bash $work/run.sh"
    wait_for "Press any key to begin"
    tmx send-keys -t game Space
    wait_for "Please enter your name:"
    tmx send-keys -t game "Ann"
    wait_for "Please enter your name: Ann"
    if [[ "$term" == vt100 ]]; then
        coloured_row 12 | grep -qF $'\e[7mAnn' || fail "$term: the name field is not in reverse video"
    fi
    kill -TERM "$(cat "$work/game.pid")"
    wait_for "AFTERWARDS"
    capture | grep -qF "EXIT=143" || fail "$term: the game did not end with status 143"
    capture | grep -qF '$<' && fail "$term: padding written out as text"
    expect_modes MODES icanon echo isig icrnl
    [[ "$(pane_flags)" == "1 0" ]] || fail "$term: cursor hidden or on the alternate screen: $(pane_flags)"
done
echo "plain terminal test passed"
