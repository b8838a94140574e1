#!/usr/bin/env bash
# The bank tool as a program: exit statuses, and build -> dump -> build giving the same bytes.
# Usage: bank_tool_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

failures=0
expect_status() {
    local want=$1; shift
    "$@" >out.txt 2>err.txt
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL: '$*' exited $got, expected $want"; cat out.txt err.txt
        failures=$((failures + 1))
    fi
}

cat >level.txt <<'SOURCE'
problem
topic: money
|
|   Priya buys a comic for $3.75 and a pencil for $1.40.
|   Answer in dollars and cents, like 4.50.
answer: 5.15
check: 3.75 + 1.40

problem
topic: tables
|
|   ┌──────┬─────┐
|   │ Day  │ Cups│
|   └──────┴─────┘
|   How many cups in all?
answer: 12
check: 5 + 7
SOURCE

expect_status 0 "$bank_tool" --help
expect_status 2 "$bank_tool"
expect_status 2 "$bank_tool" show
expect_status 0 "$bank_tool" check level.txt
expect_status 0 "$bank_tool" build level.txt first.dat
[ "$(stat -c %s first.dat)" -eq $((2 * 1679)) ] || { echo "FAIL: first.dat is not two records"; failures=$((failures + 1)); }
expect_status 0 "$bank_tool" show first.dat 2
grep -q '^ 2 |  ┌──────┬─────┐ ' out.txt || { echo "FAIL: show does not draw the table"; cat out.txt; failures=$((failures + 1)); }
expect_status 0 "$bank_tool" dump first.dat
mv out.txt dumped.txt
expect_status 0 "$bank_tool" build dumped.txt second.dat
cmp -s first.dat second.dat || { echo "FAIL: build -> dump -> build changed the bytes"; failures=$((failures + 1)); }

sed 's/^answer: 12$/answer: 13/' level.txt >bad.txt
expect_status 1 "$bank_tool" check bad.txt
grep -q '^bad.txt:17: the check gives 12, but the answer is 13$' err.txt || { echo "FAIL: no file:line message"; cat err.txt; failures=$((failures + 1)); }
expect_status 1 "$bank_tool" build bad.txt first.dat
cmp -s first.dat second.dat || { echo "FAIL: a refused build changed the bank"; failures=$((failures + 1)); }
[ -z "$(ls | grep -v -e '\.txt$' -e '\.dat$')" ] || { echo "FAIL: a build left files behind"; ls; failures=$((failures + 1)); }

# A check nested past any sense is a fault on its line, not a crash.
{
    printf 'problem\ntopic: t\n|\n|   How much?\nanswer: 7\ncheck: '
    head -c 300000 /dev/zero | tr '\0' '('
    printf '7'
    head -c 300000 /dev/zero | tr '\0' ')'
    printf '\n'
} >deep.txt
expect_status 1 "$bank_tool" check deep.txt
grep -q '^deep.txt:6: check: the check nests ( and - more than 100 deep at column 101$' err.txt ||
    { echo "FAIL: no file:line message for a deep check"; head -c 300 err.txt; failures=$((failures + 1)); }

# A bank that children have played keeps its problems in their places.
awk 'BEGIN { RS = ""; ORS = "\n\n" } { block[NR] = $0 } END { print block[2]; print block[1] }' level.txt >swapped.txt
expect_status 1 "$bank_tool" build swapped.txt first.dat
grep -q '^first.dat: problem 1 (".*") is now problem 2, at swapped.txt:' err.txt ||
    { echo "FAIL: the moved problem is not named"; cat err.txt; failures=$((failures + 1)); }
cmp -s first.dat second.dat || { echo "FAIL: a refused build changed the bank"; failures=$((failures + 1)); }
expect_status 0 "$bank_tool" build --renumber swapped.txt first.dat
cmp -s first.dat second.dat && { echo "FAIL: --renumber did not build"; failures=$((failures + 1)); }

exit $((failures > 0))
