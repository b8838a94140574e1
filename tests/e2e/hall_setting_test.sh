#!/usr/bin/env bash
# The class's Hall of Fame setting in a real terminal (a detached 80 x 25 tmux pane):
# where the class's settings file says off, or where no file says and the game is
# started with --hall-reset-default off, the Hall of Fame shows no reset line and F1
# there does nothing; otherwise F1 asks and Y resets. The game runs with its events on
# a descriptor of its own, and the terminal shows none of them.
# Usage: hall_setting_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_tmux

build_bank "$source_dir/tests/e2e/fixtures/baker_and_bus.txt" bnlvl34.dat
printf '#!/bin/sh\n' >vendora
chmod 755 vendora

# Plays a new player to the Hall of Fame (a right answer, then no more), with the game's
# arguments $1 and the settings file holding $2 (none when empty).
to_the_hall() {
    rm -f brennox.ssi bnlvl34.scr class.conf events.txt
    if [[ -n "$2" ]]; then
        printf '%s\n' "$2" >class.conf
        chmod 644 class.conf
    fi
    tmx kill-session -t game >/dev/null 2>&1
    write_pane_script "\"$game\" --events-fd 3 $1 3>events.txt"
    open_pane "bash $work/run.sh"
    enter_name "Zoe"
    wait_for "Please choose your level"
    tmx send-keys -t game -l "1"
    wait_for "Your answer:"
    tmx send-keys -t game -l "42"
    tmx send-keys -t game Enter
    wait_for "Want to do another problem?"
    tmx send-keys -t game -l "n"
    wait_for "The Tolvane Hall of Fame"
}
no_events_shown() {
    capture | grep -qE '^(wait |signin |problem |rank |end$)' && fail "$1: an event on the screen"
    return 0
}

# what | the game's arguments | class.conf | whether F1 resets
while IFS='|' read -r what arguments settings resets; do
    to_the_hall "$arguments" "$settings"
    expect_at 8 1 "Zoe"
    expect_at 21 1 "Congratulations! Your score made the Hall of Fame in position    1"
    if ((resets)); then
        expect_at 25 1 "ESC - Exit                      F1 - Reset scores"
        tmx send-keys -t game F1
        wait_for "Are you sure you want to reset the scores?"
        tmx send-keys -t game -l "y"
        wait_for "-------------------------"
        expect_at 25 1 "ESC - Exit                      F1 - Reset scores"
    else
        [[ "$(row 25)" == "ESC - Exit" ]] || fail "$what: row 25 is \"$(row 25)\""
        [[ "$(coloured_row 25)" == *"38;5;124m"*"ESC - Exit"* ]] || fail "$what: row 25 is not red"
        tmx send-keys -t game F1
        tmx send-keys -t game -l "y"
        sleep 0.3
        capture | grep -qF "Are you sure" && fail "$what: F1 asked to reset"
        capture | grep -qF -- "-------------------------" && fail "$what: the scores were reset"
        expect_at 8 1 "Zoe"
        [[ "$(row 25)" == "ESC - Exit" ]] || fail "$what: row 25 after F1 is \"$(row 25)\""
    fi
    no_events_shown "$what"
    tmx send-keys -t game Escape
    wait_for "Please enter your name:"
    tmx send-keys -t game Escape
    wait_for "EXIT=0"
    no_events_shown "$what"
    if ((resets)); then
        grep -qx "reset 3" events.txt || fail "$what: no reset event: $(cat events.txt)"
        grep -qx "wait hall f1=reset" events.txt || fail "$what: the Hall's wait: $(cat events.txt)"
    else
        grep -qx "wait hall" events.txt || fail "$what: the Hall's wait: $(cat events.txt)"
        grep -qE "^(wait reset|reset )" events.txt && fail "$what: a reset in the events: $(cat events.txt)"
    fi
    [[ "$(tail -n 1 events.txt)" == end ]] || fail "$what: the events do not end: $(cat events.txt)"
done <<'CASES'
the class says off||hall-reset off|0
no file, started with it off|--hall-reset-default off||0
the class says on, started with it off|--hall-reset-default off|hall-reset on|1
no file|||1
CASES
echo "hall setting test passed"
