#!/usr/bin/env bash
# Every change the game makes to a record file is whole or not at all:
# - killed at each of its writes to the roster and the Hall of Fame, the game leaves
#   each record as it was before a change or as the change made it, and the Hall of
#   Fame as it was or with the new entry in its place;
# - a hang-up or a termination that comes while a save is being written waits for the
#   write, and the game ends right after it with the signal's status;
# - a registration on a full disk (a small tmpfs when run as root, and a write cut
#   short at chosen bytes of the record) fails with Disk full and leaves the roster as
#   it was, and once there is room the same name registers and signs in; a first visit
#   to a Hall of Fame on a full disk leaves no file behind.
# Usage: whole_saves_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

shim=$build_dir/tests/write_faults.so
[[ -f "$shim" ]] || fail "the write fault layer $shim is not built"
# The layer comes before a sanitized game's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

hex() { od -An -tx1 -v | tr -d ' \n'; }
# shellcheck disable=SC2001 # each pair of digits becomes an escape: no expansion does that
from_hex() { printf '%b' "$(sed 's/../\\x&/g' <<<"$1")"; }
# The four bytes of a single for the scores used here.
declare -A single=([0]=00000000 [500]=0000fa43 [1000]=00007a44 [950]=00806d44 [900]=00006144
    [850]=00805444 [800]=00004844 [750]=00803b44 [700]=00002f44 [650]=00802244
    [600]=00001644 [550]=00800944)

# A roster record and a Hall of Fame entry, as the game stores them.
roster_record() { # name, map, score
    printf '%-30s%s' "$1" "$2"
    from_hex "${single[$3]}"
    printf '  3'
}
fame_entry() { # name, score
    printf '%-50s' "$1"
    from_hex "${single[$2]}"
    printf '  01-01-2020'
}
xs() { printf "%${1}s" '' | tr ' ' X; }

cp "$source_dir/tests/e2e/fixtures/baker_and_bus.txt" level34.txt
build_bank level34.txt bank.dat

# Ann has done one of the two problems; the Hall of Fame is full, with Old 01 at 950 to
# Old 10 at 500, so a total of 1000 takes the first place and Old 10 falls off.
ann=$(roster_record Ann "D$(xs 174)" 500 | hex)
old_hall=$(for ((i = 1; i <= 10; i++)); do fame_entry "$(printf 'Old %02d' "$i")" $((1000 - 50 * i)); done | hex)

# A play directory $work/$1 with the bank, Ann's roster and the full Hall of Fame.
fresh() {
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1"
    cp bank.dat "$work/$1/bnlvl34.dat"
    from_hex "$ann" >"$work/$1/brennox.ssi"
    from_hex "$old_hall" >"$work/$1/bnlvl34.scr"
}

# Zed registers, does both problems right at the first try and so retires, and ends on
# the Hall of Fame, where the keys run out: a registration, two saves, one table.
zed_keys=$' Zed\r142\rY42\r'

# Runs the game in $work/$1 with the keys $2 and the fault layer set by the NAME=value
# settings that follow; $status is its exit status.
run_game() {
    local dir=$work/$1 keys=$2
    shift 2
    rm -f "$work/writes.log"
    printf '%s' "$keys" >"$work/keys"
    (cd "$dir" && env LD_PRELOAD="$shim" FAULT_FILES=brennox.ssi,bnlvl34.scr FAULT_LOG="$work/writes.log" "$@" \
        "$game" <"$work/keys" >"$work/screen.txt" 2>"$work/errors.txt") 2>/dev/null
    status=$?
}

record_of() { dd if="$1" bs=212 skip=$(($2 - 1)) count=1 status=none | hex; }

# Record 2 of the roster in $1 is whole: absent, or Zed's in one of the states a save
# leaves, its score 500 for each problem marked done, retired once both are.
check_zed_record() {
    local roster=$1 what=$2 size record name map marked
    size=$(stat -c %s "$roster")
    [[ "$(record_of "$roster" 1)" == "$ann" ]] || fail "$what: Ann's record changed"
    ((size == 212)) && return
    ((size == 424)) || fail "$what: the roster is $size bytes"
    record=$(record_of "$roster" 2)
    name=$(dd if="$roster" bs=1 skip=212 count=30 status=none)
    map=$(dd if="$roster" bs=1 skip=242 count=175 status=none)
    marked=${map//X/}
    [[ "$marked" =~ ^D*$ && ${#map} == 175 ]] || fail "$what: Zed's map is $map"
    case "$name" in
    "Zed                           ") ((${#marked} < 2)) || fail "$what: both problems done, not retired" ;;
    "----------                    ") ((${#marked} == 2)) || fail "$what: retired with ${#marked} done" ;;
    *) fail "$what: record 2 is named \"$name\"" ;;
    esac
    [[ "${record:410:8}" == "${single[$((500 * ${#marked}))]}" ]] ||
        fail "$what: ${#marked} problems done, the score bytes are ${record:410:8}"
    [[ "${record:418:6}" == 202033 ]] || fail "$what: the score's padding and the level are ${record:418:6}"
}

# Once through without a fault: what the game writes, and how many writes it takes.
fresh play
run_game play "$zed_keys"
((status == 0)) || fail "the game ended with status $status: $(cat "$work/errors.txt")"
writes=$(wc -l <"$work/writes.log")
new_hall=$(hex <"$work/play/bnlvl34.scr")
new_roster=$(hex <"$work/play/brennox.ssi")
[[ "$new_roster" == "$ann$(roster_record ---------- DD"$(xs 173)" 1000 | hex)" ]] ||
    fail "Zed's record is not retired with 1000: $new_roster"
[[ "$new_hall" == "$(fame_entry Zed 1000 | hex | cut -c 1-112)"* ]] || fail "Zed is not first: $new_hall"
[[ "${new_hall:132}" == "${old_hall:0:1188}" ]] || fail "the old entries did not move down one place"
echo "the game wrote its files in $writes writes"

# Killed at each of those writes: every record whole, the table the old or the new one.
for ((k = 1; k <= writes; k++)); do
    fresh play
    run_game play "$zed_keys" FAULT_AT="$k" FAULT_DO=kill
    ((status == 128 + 9)) || fail "kill at write $k: the game ended with status $status"
    check_zed_record "$work/play/brennox.ssi" "kill at write $k"
    hall=$(hex <"$work/play/bnlvl34.scr")
    [[ "$hall" == "$old_hall" || "$hall" == "$new_hall" ]] || fail "kill at write $k: the Hall of Fame is torn: $hall"
done
echo "a kill at each of the $writes writes left every record whole"

# A hang-up or a termination while a write is slowed: the write goes through whole and
# the game ends with the signal. The first save is the roster's second write; the table
# is the Hall of Fame's first.
declare -A signal_number=([HUP]=1 [TERM]=15)
for sig in HUP TERM; do
    for file in brennox.ssi bnlvl34.scr; do
        at=$([[ $file == brennox.ssi ]] && echo 2 || echo 1)
        fresh play
        rm -f "$work/writes.log"
        printf '%s' "$zed_keys" >"$work/keys"
        (cd "$work/play" && exec env LD_PRELOAD="$shim" FAULT_FILES="$file" FAULT_LOG="$work/writes.log" \
            FAULT_AT="$at" FAULT_DO=slow FAULT_MS=1500 "$game" <"$work/keys" >"$work/screen.txt" 2>"$work/errors.txt") &
        pid=$!
        deadline=$((SECONDS + 20))
        until grep -q "^$at " "$work/writes.log" 2>/dev/null; do
            ((SECONDS < deadline)) || { kill -KILL "$pid"; fail "SIG$sig: write $at of $file never began"; }
            sleep 0.01
        done
        kill -"$sig" "$pid"
        wait "$pid"
        status=$?
        ((status == 128 + ${signal_number[$sig]})) || fail "SIG$sig during $file's write: status $status"
        if [[ $file == brennox.ssi ]]; then
            check_zed_record "$work/play/brennox.ssi" "SIG$sig during the save"
            map=$(dd if="$work/play/brennox.ssi" bs=1 skip=242 count=175 status=none)
            [[ "${map//X/}" == D ]] || fail "SIG$sig during the save: the save did not go through"
        else
            [[ "$(hex <"$work/play/bnlvl34.scr")" == "$new_hall" ]] ||
                fail "SIG$sig during the table's write: the table is not the new one"
        fi
    done
done
echo "a hang-up or a termination during a write let it finish and then ended the game"

# A registration cut short at byte $2 (0: refused at once) in $work/$1; the roster
# stays as it was, and then the same name registers and signs in.
registration_fails_whole() {
    local dir=$1 what=$2
    shift 2
    local before
    before=$(hex <"$work/$dir/brennox.ssi")
    run_game "$dir" $' Zed\r1' "$@"
    ((status == 255)) || fail "$what: status $status"
    grep -qF "Disk full" "$work/screen.txt" || fail "$what: no Disk full report: $(cat "$work/screen.txt")"
    [[ "$(hex <"$work/$dir/brennox.ssi")" == "$before" ]] || fail "$what: the roster was not trimmed back"
}
signs_in_again() {
    local dir=$1 what=$2 records
    records=$(($(stat -c %s "$work/$dir/brennox.ssi") / 212))
    run_game "$dir" $' Zed\r142\rN'
    ((status == 0)) || fail "$what: the next registration ended with status $status"
    [[ "$(record_of "$work/$dir/brennox.ssi" $((records + 1)) | cut -c 1-60)" == "$(printf '%-30s' Zed | hex)" ]] ||
        fail "$what: Zed is not record $((records + 1))"
    # Found, Zed goes on to the second problem with the score kept.
    run_game "$dir" $' Zed\r'
    grep -qF "Problem  2             Your total score so far is 500" "$work/screen.txt" ||
        fail "$what: Zed does not sign in: $(cat "$work/screen.txt")"
}

for through in 0 1 100 211; do
    fresh play
    registration_fails_whole play "a registration cut short at $through bytes" \
        FAULT_FILES=brennox.ssi FAULT_AT=1 FAULT_DO=short FAULT_BYTES="$through"
    signs_in_again play "after a registration cut short at $through bytes"
done

# Ann finishes the bank on a full disk and ranks first in a Hall of Fame that no one
# has visited: no file is left behind.
fresh play
rm "$work/play/bnlvl34.scr"
run_game play $' Ann\r42\r' FAULT_FILES=bnlvl34.scr FAULT_AT=1 FAULT_DO=short FAULT_BYTES=0
grep -qF "Disk full" "$work/screen.txt" || fail "the Hall of Fame's first write: no Disk full report"
[[ ! -e "$work/play/bnlvl34.scr" ]] || fail "the Hall of Fame's failed first write left a file behind"
echo "a write cut short trimmed the roster back, and a first table left no file"

# A real full disk: a tmpfs of its own, filled up, as root only.
if ((EUID != 0)); then
    echo "not root: the full tmpfs is skipped"
    exit 0
fi
disk=$work/disk
mkdir -p "$disk"
mount -t tmpfs -o size=512k,mode=0755 tmpfs "$disk" || {
    echo "no tmpfs could be mounted: the full disk is skipped"
    exit 0
}
trap 'umount "$disk"; cleanup' EXIT
fill() { dd if=/dev/zero of="$disk/filler" bs=4096 status=none 2>/dev/null; }

# Rosters that end at different places of a page, each with less room left in it than
# a record needs.
tried=0
for ((n = 1; n <= 400 && tried < 12; n++)); do
    offset=$((n * 212 % 4096))
    ((offset > 4096 - 212)) || continue
    tried=$((tried + 1))
    rm -rf "${disk:?}"/*
    mkdir "$disk/play"
    cp bank.dat "$disk/play/bnlvl34.dat"
    for ((r = 1; r <= n; r++)); do roster_record "$(printf 'P%03d' "$r")" "$(xs 175)" 0; done >"$disk/play/brennox.ssi"
    fill
    ln -sfn "$disk/play" "$work/full"
    registration_fails_whole full "$n records, $((4096 - offset)) bytes left in the page"
    rm "$disk/filler"
    signs_in_again full "$n records, once there is room"
done
((tried > 0)) || fail "no roster size left less than a record in its last page"

rm -rf "${disk:?}"/*
mkdir "$disk/play"
cp bank.dat "$disk/play/bnlvl34.dat"
from_hex "$ann" >"$disk/play/brennox.ssi"
fill
ln -sfn "$disk/play" "$work/full"
run_game full $' Ann\r42\r'
grep -qF "Disk full" "$work/screen.txt" || fail "a first table on a full disk: no Disk full report"
[[ ! -e "$disk/play/bnlvl34.scr" ]] || fail "a first table on a full disk left a file of $(stat -c %s "$disk/play/bnlvl34.scr") bytes"
echo "on a full tmpfs $tried registrations failed whole and then succeeded, and a first table left no file"
