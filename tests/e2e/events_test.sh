#!/usr/bin/env bash
# The game's events through the real program: one line per event on the descriptor
# given with --events-fd, none on the screen's stream; a reader that goes away ends
# nothing; the companion program gets neither the descriptor nor the game's options.
# Usage: events_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

build_bank "$source_dir/tests/e2e/fixtures/baker_and_bus.txt" bnlvl34.dat
cat >vendora <<'EOF2'
#!/bin/sh
printf '%s\n' "$@" >handed-over.txt
readlink /proc/$$/fd/3 >descriptor3.txt 2>/dev/null
exit 0
EOF2
chmod 755 vendora

# A new player (Zoë, with the code page's ë) answers wrong, then right, stops, leaves
# the Hall of Fame and the game.
printf ' Zo\x89\r141\r\b\b42\rn\033\033' >keys
{ "$game" --events-fd 3 --hall-reset-default on one "two words" <keys 3>&1 >screen.txt 2>errors.txt
  echo $? >status.txt; } | cat >events.txt
[[ "$(cat status.txt)" == 0 ]] || fail "status $(cat status.txt), stderr: $(cat errors.txt)"
[[ ! -s errors.txt ]] || fail "stderr: $(cat errors.txt)"
expected='wait key
wait name
choice 1 Level 3 - 4
choice 2 Level 5 - 6
wait level
signin 3 0 Zoë
problem 1
wait answer f1=skip
try 1 wrong 0
try 2 right 450
wait yesno
rank 1
wait hall f1=reset
wait name
end'
[[ "$(cat events.txt)" == "$expected" ]] || fail "the events: $(cat events.txt)"
[[ "$(tail -c 1 events.txt | od -An -c | tr -d ' ')" == '\n' ]] || fail "the last line has no end"
[[ "$(cat handed-over.txt)" == $'one\ntwo words' ]] || fail "the companion got: $(cat handed-over.txt)"
[[ ! -s descriptor3.txt ]] || fail "the events' descriptor reached the companion: $(cat descriptor3.txt)"

# The screen is the same without the option, and holds no event.
rm -f handed-over.txt bnlvl34.scr brennox.ssi
{ "$game" one "two words" <keys >plain.txt 2>errors.txt; echo $? >status.txt; } 3>&- | cat >nothing.txt
[[ "$(cat status.txt)" == 0 && ! -s nothing.txt ]] || fail "without the option: status $(cat status.txt)"
cmp -s screen.txt plain.txt || fail "the screen differs with the events"
grep -qE 'wait |signin |^end' screen.txt && fail "an event on the screen: $(cat screen.txt)"
[[ "$(cat handed-over.txt)" == $'one\ntwo words' ]] || fail "without the option the companion got: $(cat handed-over.txt)"

# A reader that reads a few bytes and goes: the game plays on to its end as before.
rm -f bnlvl34.scr brennox.ssi
{ "$game" --events-fd 3 one "two words" <keys 3>&1 >gone.txt 2>errors.txt; echo $? >status.txt; } |
    head -c 12 >/dev/null
[[ "$(cat status.txt)" == 0 ]] || fail "a reader gone: status $(cat status.txt), stderr: $(cat errors.txt)"
[[ ! -s errors.txt ]] || fail "a reader gone: stderr: $(cat errors.txt)"
cmp -s screen.txt gone.txt || fail "a reader gone: the screen differs"

# A descriptor that cannot carry events is refused before anything is shown.
exec 4<keys
# arguments | the line on stderr
while IFS='|' read -r arguments message; do
    read -ra words <<<"$arguments"
    "$game" "${words[@]}" </dev/null >refused.txt 2>errors.txt
    status=$?
    ((status == 2)) || fail "$arguments: status $status"
    [[ "$(cat errors.txt)" == "tolvane: $message" ]] || fail "$arguments: stderr \"$(cat errors.txt)\""
    [[ ! -s refused.txt ]] || fail "$arguments: a screen was shown"
done <<'EOF2'
--events-fd 1|--events-fd 1: it is the terminal's own
--events-fd 4|--events-fd 4: it is not open for writing
--events-fd 9|--events-fd 9: Bad file descriptor
--events-fd three|--events-fd takes a descriptor's number, not 'three'
--hall-reset-default maybe|--hall-reset-default takes on or off, not 'maybe'
EOF2
exec 4<&-
echo "events test passed"
