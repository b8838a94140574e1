#!/usr/bin/env bash
# The teacher's tool changes a child's record while the child plays in an 80 x 25 pane.
# A reset holds: the next right answer counts on top of it, and the status row shows
# the record as stored. After a rename the child's game ends at the Hall of Fame, with
# the total the record held, and the renamed record stays as the tool left it.
# Usage: teacher_mid_game_test.sh <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_tmux
[[ -n "$class_tool" ]] || fail "no teacher's tool given"

# Three problems with one answer, so whichever is drawn the keys are right.
cp "$source_dir/tests/e2e/fixtures/baker_and_bus.txt" level34.txt
cat >>level34.txt <<'SOURCE'

problem
topic: addition
|
|   Sam has 40 pens and gets 2 more.
|   How many pens does Sam have now?
answer: 42
check: 40 + 2
SOURCE
build_bank level34.txt bnlvl34.dat

teacher() { "$class_tool" "$@" --dir "$work" >teacher.txt 2>&1; }
# The score and done columns of record 1 in the teacher's report.
reported() { "$class_tool" report --dir "$work" | awk '$1 == 1 && $NF == "playing" { print $(NF - 2), $(NF - 1) }'; }

write_pane_script "\"$game\" 2>errors.txt"
open_pane "bash $work/run.sh"
wait_for "Press any key"
tmx send-keys -t game ' '
wait_for "Please enter your name"
tmx send-keys -t game 'Ann' Enter
wait_for "Please choose your level"
tmx send-keys -t game '1'
wait_for "Your answer:"
tmx send-keys -t game '42' Enter
wait_for "Want to do another problem?"
[[ "$(reported)" == "1/3 500" ]] || fail "after the first problem the report shows $(reported)"
tmx send-keys -t game 'y'
wait_for "Problem  2"

teacher reset 1 || fail "the reset was refused: $(cat teacher.txt)"
# Right at the second try: 450 on top of the reset record.
tmx send-keys -t game '5' Enter
wait_for "Sorry. Try again."
tmx send-keys -t game BSpace '42' Enter
wait_for "Want to do another problem?"
[[ "$(reported)" == "1/3 450" ]] || fail "the reset was undone: the report shows $(reported)"
expect_at 25 1 "Problem  1             Your total score so far is   450"

tmx send-keys -t game 'y'
wait_for "Problem  2"
teacher rename 1 "Ann Berg" || fail "the rename was refused: $(cat teacher.txt)"
tmx send-keys -t game '42' Enter
wait_for "The Tolvane Hall of Fame"
expect_at 8 1 "Ann"
expect_at 8 55 "   450"
capture | grep -qF "Want to do another problem?" && fail "the game went on with a record renamed"
[[ "$(reported)" == "1/3 450" ]] || fail "the renamed record was written: the report shows $(reported)"
"$class_tool" report --dir "$work" | grep -qF "Ann Berg" || fail "the rename did not stay"
[[ ! -s errors.txt ]] || fail "the game wrote to stderr: $(cat errors.txt)"
echo "a reset made mid-game holds, and a rename ends the game at the Hall of Fame"
