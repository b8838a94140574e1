#!/usr/bin/env bash
# The teacher's tools as programs on records the game wrote: a Hall of Fame entry taken
# out, which the game's own Hall of Fame screen then leaves out; a renumbering bank
# build that names the children with marks and the command that starts them over,
# which, run as printed, does; and the report's date and time.
# Usage: teacher_mending_test.sh <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

problems() {
    local story
    for story in "$@"; do
        printf 'problem\ntopic: t\n|\n|   %s How many now?\nanswer: 7\ncheck: %s\n\n' "${story%%|*}" "${story##*|}"
    done
}
tom="Tom has 3 apples and gets 4 more.|3 + 4"
sam="Sam has 5 pens and gets 2 more.|5 + 2"
mia="Mia has 9 cards and gives 2 away.|9 - 2"
problems "$tom" "$sam" "$mia" >level34.txt
build_bank level34.txt bnlvl34.dat

# Every answer is 7: Ann does two problems, Bo one; both stop on the Hall of Fame.
printf ' Ann\r17\ry7\rn' | "$game" >/dev/null || fail "Ann's game failed"
printf ' Bo\r17\rn' | "$game" >/dev/null || fail "Bo's game failed"
"$class_tool" halls --dir . --format csv >halls.csv || fail "halls: status $?"
[[ "$(sed -n 2p halls.csv)" == "3-4,1,Ann,1000,"* && "$(sed -n 3p halls.csv)" == "3-4,2,Bo,500,"* ]] ||
    fail "the game's Hall of Fame: $(cat halls.csv)"

"$class_tool" remove-entry --dir . 3-4 1 >removed.txt 2>&1 || fail "remove-entry: status $?: $(cat removed.txt)"
sed -n '/^before:/,/^after:/p' removed.txt | grep -q '^   1  Ann ' || fail "no before table: $(cat removed.txt)"
sed -n '/^after:/,$p' removed.txt | grep -q '^   1  Bo ' || fail "no after table: $(cat removed.txt)"
sed -n '/^after:/,$p' removed.txt | grep -q 'Ann' && fail "Ann is still after: $(cat removed.txt)"
[[ "$(stat -c %s bnlvl34.scr)" -eq 660 ]] || fail "the table is no longer ten records"
# ESC at the answer stops Cy with no points, on the Hall of Fame screen.
printf ' Cy\r1\033' | "$game" >hall.txt || fail "Cy's game failed"
{ grep -q 'Bo' hall.txt && ! grep -q 'Ann' hall.txt; } || fail "the game's Hall of Fame screen: $(cat hall.txt)"
"$class_tool" remove-entry --dir . 3-4 2 >/dev/null 2>err.txt
[[ $? -eq 1 && "$(cat err.txt)" == *"rank 2 of the Hall of Fame of level 3-4 holds no player"* ]] ||
    fail "an empty rank was not refused: $(cat err.txt)"

# The problems in another order: only a renumbering build takes it, and it names the
# children with marks at the level and the command for them.
problems "$mia" "$sam" "$tom" >level34.txt
"$bank_tool" build level34.txt bnlvl34.dat >/dev/null 2>refused.txt && fail "the reordered build was not refused"
grep -q '^tolvane-bank: 2 problems of bnlvl34.dat would move or go (2 moved, 0 gone): no bank written.$' refused.txt ||
    fail "no summary: $(cat refused.txt)"
"$bank_tool" build --renumber level34.txt bnlvl34.dat >/dev/null 2>notice.txt || fail "renumber: $(cat notice.txt)"
{ grep -qx '  record 1  Ann  (2 done)' notice.txt && grep -qx '  record 2  Bo  (1 done)' notice.txt; } ||
    fail "the children with marks are not named: $(cat notice.txt)"
grep -q 'Cy' notice.txt && fail "Cy, who has no marks, is named: $(cat notice.txt)"
command=$(grep '^  tolvane-class ' notice.txt)
[[ "$command" == "  tolvane-class reset --dir . --level 3-4 --all" ]] || fail "the command: $command"
eval "\"\$class_tool\" ${command#  tolvane-class }" >reset.txt || fail "the printed command failed: $(cat reset.txt)"
grep -q '^level 3-4: 2 records reset, 1 record already at the start$' reset.txt || fail "reset: $(cat reset.txt)"
"$class_tool" report --dir . --format csv >class.csv || fail "report: status $?"
[[ "$(sed -n 2,4p class.csv | tr -d '\r')" == $'1,Ann,3-4,0,3,0,playing\n2,Bo,3-4,0,3,0,playing\n3,Cy,3-4,0,3,0,playing' ]] ||
    fail "the marks are not cleared: $(cat class.csv)"
printf ' Ann\r' | "$game" >ann.txt
{ grep -q "^Person currently playing is Ann" ann.txt && grep -q "Your total score so far is 0 " ann.txt; } ||
    fail "Ann does not start over: $(cat ann.txt)"

# The report states when it was made; the csv rows stay rows only.
before=$(date -u +%F)
TZ=UTC "$class_tool" report --dir . >report.txt || fail "text report: status $?"
TZ=UTC "$class_tool" report --dir . --format html --output report.html || fail "html report: status $?"
after=$(date -u +%F)
made=$(tail -n 1 report.txt)
[[ "$made" =~ ^Made\ ([0-9]{4}-[0-9]{2}-[0-9]{2})\ [0-2][0-9]:[0-5][0-9]\ UTC$ ]] || fail "the last line: $made"
[[ "${BASH_REMATCH[1]}" == "$before" || "${BASH_REMATCH[1]}" == "$after" ]] || fail "made on another day: $made"
grep -qF "<p class=\"note\">${made}</p>" report.html || fail "the page does not say when it was made"
grep -q Made class.csv && fail "the csv states a time"
echo "teacher mending test passed"
