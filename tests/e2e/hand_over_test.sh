#!/usr/bin/env bash
# ESC at the name prompt in a real terminal (a detached tmux pane): the companion
# program gets a sane terminal and the game's arguments; a companion that cannot be
# run brings the game back onto its screen with the run-time error report.
# Usage: hand_over_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_tmux
# The terminal modes wrap in the pane: lines are joined.
capture() { tmx capture-pane -p -J -t game "$@"; }

write_pane_script "\"$game\" \"\$@\""
# Leaves the title, then presses ESC at the name prompt.
run_to_escape() {
    tmx kill-session -t game >/dev/null 2>&1
    open_pane "bash $work/run.sh $*"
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
# Started through the descriptor of the file that was checked: a script's $0 names it.
capture | grep -qE "COMPANION /dev/fd/[0-9]+ one two" || fail "the companion did not get the arguments"
expect_modes COMPANION-MODES icanon echo isig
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
capture | grep -qF "tolvane: ./vendora: Exec format error (ENOEXEC)" || fail "no line on stderr"
expect_modes MODES icanon echo isig
[[ "$(pane_flags)" == "1 0" ]] || fail "cursor hidden or still on the alternate screen: $(pane_flags)"
# Keys redirected from a file, the screen a terminal: a hand-over that fails ends at
# once, and its report stays in sight once the terminal is given back, with a line on
# stderr that names the file and the system's reason.
printf ' \033' >"$work/keys"
write_pane_script "\"$game\" <keys"
# what vendora is | the report's message | the line on stderr
while IFS='|' read -r kind message reason; do
    rm -rf "$work/vendora"
    case "$kind" in
    missing) ;;
    directory) mkdir "$work/vendora" ;;
    not-a-program) printf 'not a program\n' >"$work/vendora" && chmod +x "$work/vendora" ;;
    not-executable) printf '#!/bin/sh\n' >"$work/vendora" && chmod 644 "$work/vendora" ;;
    link) printf '#!/bin/sh\n' >"$work/program" && chmod 755 "$work/program" && ln -s program "$work/vendora" ;;
    group-writable)
        # A group shared with others; as root any group, otherwise one the user is in.
        shared_group=users
        (($(id -u) == 0)) || shared_group=$(id -Gn | tr ' ' '\n' | grep -vx "$(id -un)" | head -n 1)
        [[ -n "$shared_group" ]] || continue
        printf '#!/bin/sh\n' >"$work/vendora" && chmod 775 "$work/vendora" && chgrp "$shared_group" "$work/vendora"
        ;;
    world-writable) printf '#!/bin/sh\n' >"$work/vendora" && chmod 757 "$work/vendora" ;;
    fifo) mkfifo "$work/vendora" ;;
    esac
    tmx kill-session -t game >/dev/null 2>&1
    open_pane "bash $work/run.sh"
    wait_for "AFTERWARDS"
    screen=$(capture)
    grep -qF "EXIT=255" <<<"$screen" || fail "$kind: not status 255"
    grep -qF "$message in module BRENNOX  at address " <<<"$screen" || fail "$kind: the report is gone"
    grep -qF "tolvane: ./vendora: $reason" <<<"$screen" || fail "$kind: no \"$reason\" on stderr"
    grep -qF "Hit any key" <<<"$screen" && fail "$kind: a key wait with redirected keys"
    expect_modes MODES icanon echo isig
done <<'EOF'
missing|File not found|No such file or directory (ENOENT)
directory|Permission denied|not run: a directory, not a regular file
not-a-program|Path/File access error|Exec format error (ENOEXEC)
not-executable|Path/File access error|Permission denied (EACCES)
link|Permission denied|not run: a symbolic link, not a regular file
group-writable|Permission denied|not run: its group may change it
world-writable|Permission denied|not run: anyone may change it
fifo|Permission denied|not run: a FIFO, not a regular file
EOF
# Group write in the owner's own group (as a umask of 002 leaves a file) lets nobody
# else change it: such a companion runs.
if [[ "$(id -gn)" == "$(id -un)" ]]; then
    rm -rf "$work/vendora"
    printf '#!/bin/sh\necho PRIVATE-GROUP-RAN\n' >"$work/vendora"
    chmod 775 "$work/vendora"
    tmx kill-session -t game >/dev/null 2>&1
    open_pane "bash $work/run.sh"
    wait_for "AFTERWARDS"
    capture | grep -qF "PRIVATE-GROUP-RAN" || fail "a companion writable only in its owner's own group did not run"
fi
echo "hand-over test passed"
