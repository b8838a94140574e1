#!/usr/bin/env bash
# The teacher's tool as a program, on records the game itself wrote: the report shows a
# new player, a rename is what the game then finds, and the exit statuses.
# Usage: class_tool_test.sh <tolvane> <tolvane-bank> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

cp "$(dirname "$game")/bnlvl34.dat" "$(dirname "$game")/bnlvl56.dat" .
problems=$(($(stat -c %s bnlvl34.dat) / 1679))

# Nothing played yet: an empty class, and no file made.
"$class_tool" report --dir . --format csv >empty.csv || fail "report on no roster: status $?"
[[ "$(cat empty.csv)" == $'record,name,level,done,problems,score,status\r' ]] || fail "empty report: $(cat empty.csv)"
[[ ! -e brennox.ssi ]] || fail "the report made a roster"

# A key for the title, the name, Enter, level 3-4: the game registers Anna.
printf ' Anna\r1' | "$game" >/dev/null || fail "the game did not register a player"
TOLVANE_DIR=. "$class_tool" report --format csv >class.csv || fail "report: status $?"
[[ "$(sed -n 2p class.csv)" == "1,Anna,3-4,0,$problems,0,playing"$'\r' ]] || fail "report row: $(sed -n 2p class.csv)"

cp brennox.ssi before.ssi
"$class_tool" rename --dir . 1 Annika >rename.txt || fail "rename: status $?"
grep -q '^after .*Annika' rename.txt || fail "rename shows no after row: $(cat rename.txt)"
(($(cmp -l before.ssi brennox.ssi | wc -l) == 3)) || fail "rename changed other bytes than 'ika'"

# Found, the game goes straight on to a problem; the old name is a new player.
printf ' Annika\r' | "$game" >found.txt
grep -q "^Person currently playing is Annika" found.txt || fail "the game did not find Annika: $(cat found.txt)"
printf ' Anna\r' | "$game" >new.txt
grep -q "Person currently playing" new.txt && fail "the game still finds Anna: $(cat new.txt)"

expect() {
    local want=$1; shift
    "$class_tool" "$@" >out.txt 2>err.txt
    local got=$?
    ((got == want)) || fail "'$*' exited $got, expected $want: $(cat out.txt err.txt)"
    [[ $want -ne 1 || $(wc -l <err.txt) -eq 1 ]] || fail "'$*' gave no one-line reason: $(cat err.txt)"
}
cp brennox.ssi renamed.ssi
expect 0 --help
expect 0 move --help
expect 2
expect 2 report --dir ./no-such-directory
expect 2 move --dir . 1 7-8
expect 1 rename --dir . 2 Bo
expect 1 rename --dir . 1 "Anna Maria Theresia von Habsburg"
cmp -s renamed.ssi brennox.ssi || fail "a refusal changed the roster"
echo "class tool test passed"
