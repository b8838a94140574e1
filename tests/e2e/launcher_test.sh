#!/usr/bin/env bash
# The installed launcher, run from another directory with redirected keys: which play
# directory it takes, what it copies there and what it leaves alone, the game it runs
# there with the arguments unchanged, the group's access in a shared directory, and the
# directories it refuses.
# Usage: launcher_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
install_tree "$work/prefix"
share=$work/prefix/share/games/tolvane

# Checks the directory $1 was readied: the installed banks and companion, nothing else.
expect_readied() {
    local dir=$1 name
    for name in bnlvl34.dat bnlvl56.dat vendora; do
        cmp -s "$dir/$name" "$share/$name" || fail "$dir/$name is not the installed $name"
    done
    [[ -x "$dir/vendora" ]] || fail "the companion in $dir is not a program"
    local want have
    want=$(printf '%s\n' bnlvl34.dat bnlvl56.dat vendora)
    have=$(ls -A "$dir" | sort)
    [[ "$have" == "$want" ]] || fail "$dir holds: $have"
}
expect_title() {
    [[ "$(sed -n 25p "$work/screen.txt")" == *"Press any key to begin" ]] || fail "$1: no title"
    [[ ! -s "$work/errors.txt" ]] || fail "$1: wrote to stderr: $(cat "$work/errors.txt")"
}

# Which directory: the first of TOLVANE_DIR, an absolute XDG_DATA_HOME, HOME, each made
# with its parents.
launch "" || fail "home: status $?"
expect_title home
expect_readied "$work/home/.local/share/tolvane"
[[ -z "$(ls -A "$work/elsewhere")" ]] || fail "the launcher wrote to the directory it was started from"
launch "" XDG_DATA_HOME="$work/data" || fail "data home: status $?"
expect_title "data home"
expect_readied "$work/data/tolvane"
launch "" XDG_DATA_HOME="$work/data" TOLVANE_DIR="$work/class/4b" || fail "own directory: status $?"
expect_title "own directory"
expect_readied "$work/class/4b"
rm -rf "${work:?}/home"
launch "" XDG_DATA_HOME=relative TOLVANE_DIR= || fail "empty own directory: status $?"
expect_readied "$work/home/.local/share/tolvane"
[[ ! -e "$work/elsewhere/relative" ]] || fail "a relative XDG_DATA_HOME was taken"

# A class's first start, all at once: each game starts, and the directory holds one
# whole copy of each file and no temporary one.
for copy in $(seq 20); do
    (cd "$work/elsewhere" && run_launcher TOLVANE_DIR="$work/first-day" </dev/null >"screen$copy.txt" 2>&1) &
done
wait
for copy in $(seq 20); do
    [[ "$(sed -n 25p "$work/elsewhere/screen$copy.txt")" == *"Press any key to begin" ]] ||
        fail "copy $copy of the first day: $(cat "$work/elsewhere/screen$copy.txt")"
done
expect_readied "$work/first-day"
rm -f "$work"/elsewhere/screen*.txt

# --help and --version only as the sole argument, without a game or a directory.
rm -rf "${work:?}/home"
launch "" -- --help || fail "--help: status $?"
grep -qF "TOLVANE_DIR" "$work/screen.txt" || fail "the usage does not name TOLVANE_DIR: $(cat "$work/screen.txt")"
launch "" -- --version || fail "--version: status $?"
[[ "$(cat "$work/screen.txt")" == "tolvane 1.0" ]] || fail "--version: $(cat "$work/screen.txt")"
[[ ! -e "$work/home" ]] || fail "--help or --version made the play directory"

# A teacher's directory: the teacher's own bank and companion stay, the missing bank is
# copied, the players' files are the game's alone; the arguments reach the companion
# unchanged, --version among them. A player registers and answers right.
class=$work/teacher
mkdir "$class"
# Two problems with one answer, so either may be drawn.
for pair in "6 7" "7 6"; do
    read -r rows each <<<"$pair"
    printf 'problem\ntopic: multiplication\n|\n|   %s\nanswer: 42\ncheck: %s x %s\n\n' \
        "Lena plants $rows rows of $each tulips. How many tulips is that?" "$rows" "$each"
done >level34.txt
"$bank_tool" build level34.txt "$class/bnlvl34.dat" >/dev/null || fail "the bank tool refused the source"
cp "$class/bnlvl34.dat" own-bank.dat
cat >"$class/vendora" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >handed-over.txt
umask >umask.txt
SCRIPT
chmod 755 "$class/vendora"
cp "$class/vendora" own-vendora
launch $' Ann\r142\rn\e\e' TOLVANE_DIR="$class" -- --version "two words" ||
    fail "a game in the teacher's directory: status $? $(cat "$work/errors.txt")"
cmp -s "$class/bnlvl34.dat" own-bank.dat || fail "the teacher's bank was replaced"
cmp -s "$class/vendora" own-vendora || fail "the teacher's companion was replaced"
cmp -s "$class/bnlvl56.dat" "$share/bnlvl56.dat" || fail "the missing bank was not copied"
[[ "$(cat "$class/handed-over.txt")" == $'--version\ntwo words' ]] || fail "the companion got: $(cat "$class/handed-over.txt")"
[[ "$(head -c 3 "$class/brennox.ssi")" == "Ann" ]] || fail "the roster in the play directory does not hold Ann"
[[ "$(stat -c %s "$class/brennox.ssi")" -eq 212 ]] || fail "the roster is not one record"
grep -qF "Ann" "$class/bnlvl34.scr" || fail "the Hall of Fame does not hold Ann"
[[ "$(stat -c %a "$class/brennox.ssi")" == 644 ]] || fail "roster mode $(stat -c %a "$class/brennox.ssi") under umask 022"
[[ -z "$(ls -A "$work/elsewhere")" ]] || fail "the game wrote to the directory it was started from"
# Another start leaves the players' files as they are.
cp "$class/brennox.ssi" roster-before
launch "" TOLVANE_DIR="$class" || fail "a second start: status $?"
cmp -s "$class/brennox.ssi" roster-before || fail "the launcher touched the roster"
[[ "$(ls -A "$class" | tr '\n' ' ')" == "bnlvl34.dat bnlvl34.scr bnlvl56.dat brennox.ssi handed-over.txt umask.txt vendora " ]] ||
    fail "the teacher's directory holds: $(ls -A "$class")"

# A shared class directory (group-writable, setgid): the player files a game makes
# there keep the group's read and write whatever the child's umask, so the next child's
# game can use them; the banks and the companion are copied 0644 and 0755, which no child
# can change; the companion runs with the child's own umask.
shared=$work/shared
mkdir "$shared"
chmod 2775 "$shared"
cp "$class/vendora" "$shared/vendora"
(umask 022 && launch $' Bo\r1\e\e\e' TOLVANE_DIR="$shared") || fail "a game in a shared directory: status $?"
[[ "$(cat "$shared/umask.txt")" == 0022 ]] || fail "umask in a shared directory: $(cat "$shared/umask.txt")"
[[ "$(stat -c %a "$shared/brennox.ssi")" == 664 ]] || fail "shared roster mode $(stat -c %a "$shared/brennox.ssi")"
[[ "$(stat -c %a "$shared/bnlvl34.dat")" == 644 ]] || fail "shared bank mode $(stat -c %a "$shared/bnlvl34.dat")"
# A child who keeps everything private (umask 077) still leaves files the group can use.
private=$work/private-child
mkdir "$private"
chmod 2775 "$private"
(umask 077 && launch $' Cy\r1\e\e\e' TOLVANE_DIR="$private") || fail "a game with umask 077: status $?"
[[ "$(stat -c %a "$private/vendora")" == 755 ]] || fail "companion mode $(stat -c %a "$private/vendora") under umask 077"
[[ "$(stat -c %a "$private/brennox.ssi")" == 660 ]] || fail "roster mode $(stat -c %a "$private/brennox.ssi") under umask 077"
[[ "$(stat -c %a "$private/bnlvl56.dat")" == 644 ]] || fail "bank mode $(stat -c %a "$private/bnlvl56.dat") under umask 077"
cp "$class/vendora" "$private/vendora"
(umask 077 && launch $' \e' TOLVANE_DIR="$private") || fail "a game with umask 077: status $?"
[[ "$(cat "$private/umask.txt")" == 0077 ]] || fail "umask 077 in a shared directory: $(cat "$private/umask.txt")"
(umask 000 && launch $' \e' TOLVANE_DIR="$work/open-child") || fail "a game with umask 000: status $?"
[[ "$(stat -c %a "$work/open-child/bnlvl34.dat")" == 644 ]] || fail "bank mode under umask 000"
[[ "$(stat -c %a "$work/open-child/vendora")" == 755 ]] || fail "companion mode under umask 000"
(umask 022 && launch $' \e' TOLVANE_DIR="$class") || fail "a private directory: status $?"
[[ "$(cat "$class/umask.txt")" == 0022 ]] || fail "umask in a private directory: $(cat "$class/umask.txt")"

# Refusals: one line on stderr naming the path and the reason, status 1, no game.
expect_refused() {
    local dir=$1 reason=$2 status
    shift 2
    launch $' Zed\r' TOLVANE_DIR="$dir" "$@"
    status=$?
    ((status == 1)) || fail "$dir: status $status, expected 1"
    [[ "$(wc -l <"$work/errors.txt")" -eq 1 ]] || fail "$dir: stderr: $(cat "$work/errors.txt")"
    grep -qF "tolvane: $dir" "$work/errors.txt" || fail "$dir: the message does not name it: $(cat "$work/errors.txt")"
    grep -qF "$reason" "$work/errors.txt" || fail "$dir: not \"$reason\": $(cat "$work/errors.txt")"
    [[ ! -s "$work/screen.txt" ]] || fail "$dir: a game started"
}
printf 'not a directory\n' >"$work/a-file"
expect_refused "$work/a-file" "Not a directory"
expect_refused "$work/a-file/class" "Not a directory"

# A tree that lost its game: the game is named, status 1.
cp -a "$work/prefix" "$work/broken"
rm "$work/broken/lib/games/tolvane/tolvane"
launcher=$work/broken/games/tolvane
launch "" TOLVANE_DIR="$work/broken-class"
status=$?
((status == 1)) || fail "a missing game: status $status"
[[ "$(cat "$work/errors.txt")" == "tolvane: $work/broken/games/../lib/games/tolvane/tolvane: No such file or directory" ]] ||
    fail "the missing game is not named: $(cat "$work/errors.txt")"
launcher=$work/prefix/games/tolvane

# Permission bits refuse nobody to root, who runs CI: those cases run as nobody.
if (($(id -u) == 0)); then
    command -v setpriv >/dev/null || fail "setpriv is missing: the permission cases cannot run as root"
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chmod 755 "$work"
    mkdir -p "$work/elsewhere" && chmod 777 "$work/elsewhere"
    "${run_as[@]}" test -x "$launcher" || fail "nobody cannot reach $launcher (is TMPDIR private?)"
fi
mkdir "$work/locked"
chmod 555 "$work/locked"
expect_refused "$work/locked/class" "Permission denied"
# A directory that is there but cannot be readied, and no half copy is left in it.
mkdir "$work/read-only"
cp "$share/bnlvl34.dat" "$work/read-only/"
chmod 555 "$work/read-only"
expect_refused "$work/read-only" "Permission denied"
grep -qF "$work/read-only/bnlvl56.dat:" "$work/errors.txt" || fail "the message does not name the bank: $(cat "$work/errors.txt")"
[[ "$(ls -A "$work/read-only")" == bnlvl34.dat ]] || fail "the read-only directory holds: $(ls -A "$work/read-only")"
echo "launcher test passed"
