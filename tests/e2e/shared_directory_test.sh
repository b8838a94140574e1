#!/usr/bin/env bash
# Many games started at once in one directory lose nothing: each registers its own
# name and answers one problem right, after 0 to 4 wrong tries; afterwards the roster
# holds every player with the score earned and the one problem done, and the Hall of
# Fame holds the ten best of them.
# The same again through the installed launcher, many children sharing one class
# directory named by TOLVANE_DIR, started from their own directories.
# Usage: shared_directory_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

players=24
# How one game starts: the game itself in the shared directory, or the launcher.
play() { "$game"; }

hex() { od -An -tx1 -v | tr -d ' \n'; }
# The four bytes of a single for each score a player can earn here.
declare -A score_hex=([500]=0000fa43 [450]=0000e143 [400]=0000c843 [350]=0000af43 [300]=00009643)

# Two problems with one answer, so whichever is drawn the keys are right, and nobody
# finishes the bank (which would retire the record).
cp "$source_dir/tests/e2e/fixtures/baker_and_bus.txt" level34.txt
build_bank level34.txt bnlvl34.dat

name_of() { printf 'Player %02d' "$1"; }
wrong_tries_of() { echo $((($1 - 1) % 5)); }
score_of() { echo $((500 - 50 * $(wrong_tries_of "$1"))); }

# Plays them all at once; the player files are looked for in the directory $1.
play_together() {
    local dir=$1

    # Title key, name, Enter, level 1, the wrong tries (each taken back), the right
    # answer, then N to stop: the game ends on the Hall of Fame when the keys run out.
    for ((i = 1; i <= players; i++)); do
        {
            printf ' %s\r1' "$(name_of "$i")"
            for ((k = 0; k < $(wrong_tries_of "$i"); k++)); do printf '9\r\b'; done
            printf '42\rN'
        } >"keys.$i"
    done

    # Every game waits for the same signal, so they all play at the same moment.
    for ((i = 1; i <= players; i++)); do
        (
            until [[ -e go ]]; do sleep 0.005; done
            play <"keys.$i" >"screen.$i" 2>"errors.$i"
            echo $? >"status.$i"
        ) &
    done
    sleep 0.5
    touch go
    wait

    for ((i = 1; i <= players; i++)); do
        [[ "$(cat "status.$i")" == 0 ]] || fail "game $i: status $(cat "status.$i"), $(cat "errors.$i")"
        [[ ! -s "errors.$i" ]] || fail "game $i wrote to stderr: $(cat "errors.$i")"
        grep -qF "The Tolvane Hall of Fame" "screen.$i" || fail "game $i did not end on the Hall of Fame: $(cat "screen.$i")"
    done

    # The roster: one record for each player, with its score, one problem done, level 3.
    size=$(stat -c %s "$dir/brennox.ssi")
    ((size == players * 212)) || fail "the roster is $size bytes, $((size / 212)) records for $players players"
    declare -A seen=()
    for ((r = 0; r < players; r++)); do
        record=$(dd if="$dir/brennox.ssi" bs=212 skip="$r" count=1 status=none | hex)
        name=$(dd if="$dir/brennox.ssi" bs=212 skip="$r" count=1 status=none | head -c 30)
        name=${name%"${name##*[! ]}"}
        [[ "$name" =~ ^Player\ ([0-9]{2})$ ]] || fail "record $((r + 1)) holds the name \"$name\""
        i=$((10#${BASH_REMATCH[1]}))
        [[ -z "${seen[$i]:-}" ]] || fail "$name is in the roster twice"
        seen[$i]=1
        map=$(dd if="$dir/brennox.ssi" bs=212 skip="$r" count=1 status=none | cut -b 31-205)
        map_x=${map//D/}
        [[ ${#map} == 175 && ${#map_x} == 174 && "$map_x" =~ ^X+$ ]] || fail "$name: the map is $map"
        [[ "${record:410:8}" == "${score_hex[$(score_of "$i")]}" ]] ||
            fail "$name: score bytes ${record:410:8}, expected $(score_of "$i")"
        [[ "${record:418:6}" == 202033 ]] || fail "$name: score padding and level are ${record:418:6}"
    done

    # The Hall of Fame: the ten best in order, every one of them once. With every fifth
    # player on each score, the ten best are exactly those who scored 500 and 450.
    size=$(stat -c %s "$dir/bnlvl34.scr")
    ((size == 660)) || fail "the Hall of Fame is $size bytes"
    declare -A listed=()
    for ((rank = 1; rank <= 10; rank++)); do
        entry=$(dd if="$dir/bnlvl34.scr" bs=66 skip=$((rank - 1)) count=1 status=none | hex)
        name=$(dd if="$dir/bnlvl34.scr" bs=66 skip=$((rank - 1)) count=1 status=none | head -c 50)
        name=${name%"${name##*[! ]}"}
        [[ "$name" =~ ^Player\ ([0-9]{2})$ ]] || fail "rank $rank holds the name \"$name\""
        i=$((10#${BASH_REMATCH[1]}))
        [[ -z "${listed[$i]:-}" ]] || fail "$name is in the Hall of Fame twice"
        listed[$i]=1
        expected=$((rank <= 5 ? 500 : 450))
        [[ "$(score_of "$i")" == "$expected" ]] || fail "rank $rank is $name with $(score_of "$i"), expected a $expected"
        [[ "${entry:100:8}" == "${score_hex[$expected]}" ]] || fail "rank $rank: score bytes ${entry:100:8}"
    done
}

play_together .
echo "the games in one directory lost nothing"

# Through the installed launcher: the class's own bank stays, the shipped ones come in.
if [[ -n "$build_dir" ]]; then
    install_tree "$work/prefix"
    class=$work/class
    mkdir -p "$class" "$work/home"
    mv bnlvl34.dat "$class/"
    rm -f brennox.ssi bnlvl34.scr keys.* screen.* errors.* status.* go
    play() { env -i PATH="$PATH" LC_ALL=C.UTF-8 HOME="$work/home" TOLVANE_DIR="$class" "$launcher"; }
    cp "$class/bnlvl34.dat" own-bank.dat
    play_together "$class"
    cmp -s own-bank.dat "$class/bnlvl34.dat" || fail "the launcher changed the class's own bank"
    [[ -s "$class/bnlvl56.dat" && -x "$class/vendora" ]] || fail "the launcher did not ready $class"
    echo "the games through the launcher lost nothing"
fi
