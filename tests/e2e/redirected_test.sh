#!/usr/bin/env bash
# The game with its keys and screen redirected: each byte is one key, the end of the
# keys ends the game with status 0 and the last screen as 25 lines of UTF-8 text; ESC
# at the name prompt hands over to the companion program with the game's arguments.
# Usage: redirected_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

line() { sed -n "${2}p" "$1"; }

# No keys at all: the title is what is left.
"$game" </dev/null >title.txt 2>errors.txt
status=$?
((status == 0)) || fail "no keys: status $status"
[[ ! -s errors.txt ]] || fail "no keys: wrote to stderr: $(cat errors.txt)"
(($(wc -l <title.txt) == 25)) || fail "no keys: $(wc -l <title.txt) lines"
horizontal=$(printf '═%.0s' $(seq 28))
[[ "$(line title.txt 2)" == "$(printf '%24s' '')╔${horizontal}╗" ]] || fail "title row 2: $(line title.txt 2)"
[[ "$(line title.txt 4)" == "$(printf '%24s' '')║    Tolvane                 ║" ]] || fail "title row 4: $(line title.txt 4)"
[[ "$(line title.txt 25)" == "$(printf '%28s' '')Press any key to begin" ]] || fail "title row 25: $(line title.txt 25)"
[[ -z "$(line title.txt 12)" ]] || fail "title row 12 is not empty"
grep -q $'\e' title.txt && fail "the text holds escape sequences"

# One key leaves the title; the name typed then shows in the field.
printf ' Anna' | "$game" >prompt.txt
status=$?
((status == 0)) || fail "name typed: status $status"
(($(wc -l <prompt.txt) == 25)) || fail "name typed: $(wc -l <prompt.txt) lines"
[[ "$(line prompt.txt 1)" == "$(printf '%30s' '')TOLVANE" ]] || fail "prompt row 1: $(line prompt.txt 1)"
[[ "$(line prompt.txt 12)" == "Please enter your name: Anna"* ]] || fail "prompt row 12: $(line prompt.txt 12)"
[[ "$(line prompt.txt 25)" == "ESC - exit program" ]] || fail "prompt row 25: $(line prompt.txt 25)"

# ESC at the name prompt: the companion program runs with the game's arguments and
# reads the keys the game left. It is started through the descriptor of the file that
# was checked, so a script's $0 names that descriptor.
cat >vendora <<'EOF'
#!/bin/sh
printf '%s\n' "$0" "$@" > handed-over.txt
cat > rest.txt
EOF
chmod +x vendora
printf ' \033rest of the keys' | "$game" one "two words" >/dev/null
status=$?
((status == 0)) || fail "hand-over: status $status"
[[ "$(cat handed-over.txt 2>/dev/null)" =~ ^/dev/fd/[0-9]+$'\none\ntwo words'$ ]] ||
    fail "hand-over arguments: $(cat handed-over.txt 2>/dev/null)"
[[ "$(cat rest.txt)" == "rest of the keys" ]] || fail "the companion got \"$(cat rest.txt)\""

# No companion program: the run-time error report, and status 255 without a key wait.
rm vendora
printf ' \033' | "$game" >report.txt
status=$?
((status == 255)) || fail "missing companion: status $status"
grep -qF "File not found in module BRENNOX  at address " report.txt || fail "no report: $(cat report.txt)"
grep -qF "Hit any key" report.txt && fail "a key wait with redirected keys"
echo "redirected test passed"
