#!/usr/bin/env bash
# The problem sources that come with the game: each checks clean, builds a bank that
# show finds nothing to mark in, and dumps back to the same bytes.
# Usage: shipped_banks_test.sh <tolvane> <tolvane-bank>
data=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../data")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

for level in 34 56; do
    src="$data/level$level.txt"
    "$bank_tool" check "$src" >check.txt 2>&1 || { cat check.txt; fail "level$level.txt has faults"; }
    grep -q "^$src: 175 problems$" check.txt || { cat check.txt; fail "level$level.txt does not hold 175 problems"; }
    "$bank_tool" build "$src" "bnlvl$level.dat" || fail "level$level.txt does not build"
    "$bank_tool" show "bnlvl$level.dat" >shown.txt || { grep '[!^] ' shown.txt; fail "bnlvl$level.dat has marks"; }
    "$bank_tool" dump "bnlvl$level.dat" >dumped.txt || fail "bnlvl$level.dat does not dump cleanly"
    "$bank_tool" build dumped.txt again.dat || fail "the dump of bnlvl$level.dat does not build"
    cmp -s "bnlvl$level.dat" again.dat || fail "the dump of bnlvl$level.dat builds other bytes"
    rm -f again.dat
done
