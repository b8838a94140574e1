#!/usr/bin/env bash
# Root's teacher's tools, bank tool and launcher on a class directory of another user's:
# each works as the directory's owner and says so, so that no file of the class becomes
# root's and the next child's game can still write them all. The served class lies as a
# service's private state does: a number with no user owns it, behind a parent only root
# may search, reached through a symbolic link. Run as root only.
# Usage: class_owner_test.sh <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
[[ -n "$class_tool" ]] || fail "no teacher's tool given"
if (($(id -u) != 0)); then
    echo "not root: skipped"
    exit 77
fi
for command in useradd userdel groupadd groupdel setpriv getent; do
    command -v "$command" >/dev/null || fail "$command is missing"
done
install_tree "$work/prefix"
chmod 755 "$work"

# A number in the range of systemd's dynamic users that no user has.
owner=61184
while getent passwd "$owner" >/dev/null || getent group "$owner" >/dev/null; do owner=$((owner + 1)); done

# Two problems, so no one finishes the level; every answer is 7.
printf 'problem\ntopic: t\n|\n|   %s How many now?\nanswer: 7\ncheck: %s\n\n' \
    "Tom has 3 apples and gets 4 more." "3 + 4" "Sam has 5 pens and gets 2 more." "5 + 2" >level34.txt
chmod 644 level34.txt
build_bank level34.txt bank34.dat

# The served class, made and played as its owner: Ann has one problem done and ranks.
mkdir -p var/lib/private/tolvane-web/classes/4b
chmod 700 var/lib/private
ln -s private/tolvane-web var/lib/tolvane-web
served=$work/var/lib/tolvane-web/classes/4b
cp bank34.dat "$served/bnlvl34.dat"
cp "$build_dir/bnlvl56.dat" "$served/bnlvl56.dat"
chown -R "$owner:$owner" var/lib/private/tolvane-web
chmod 700 var/lib/private/tolvane-web "$served"
as_owner() { setpriv --reuid="$owner" --regid="$owner" --clear-groups "$@"; }
# play KEYS: one game as the owner in the served class, as the server runs it.
play() {
    printf '%s' "$1" >"$work/keys"
    (cd "$served" && as_owner timeout 20 "$game" <"$work/keys" >"$work/screen.txt" 2>"$work/errors.txt")
}
play $' Ann\r17\rn' || fail "Ann's game: status $?: $(cat errors.txt)"
[[ -f "$served/brennox.ssi" && ! -e "$served/bnlvl56.scr" ]] || fail "the game did not leave the roster alone"

failed=()
check() {
    local name=$1
    shift
    if ! ("$@"); then failed+=("$name"); fi
}
# Every file and directory of the served class is the owner's.
all_the_owners() {
    local strays
    strays=$(find "$work/var/lib/private/tolvane-web" \( ! -uid "$owner" -o ! -gid "$owner" \) -printf '%p %u:%g\n')
    [[ -z "$strays" ]] || fail "$1 left files that are not the owner's: $strays"
}
# expect_owner_line FILE: the one line that says whom the tool worked as.
expect_owner_line() {
    local program=$1 file=$2
    [[ "$(grep -c "^$program: working as uid $owner (no user of that number; group $owner), who owns " "$file")" == 1 ]] ||
        fail "$program did not say it works as uid $owner: $(cat "$file")"
}
# run WHAT STATUS COMMAND...: runs a root's command, with its output in out.txt and err.txt.
run() {
    local what=$1 want=$2
    shift 2
    "$@" >"$work/out.txt" 2>"$work/err.txt"
    local status=$?
    ((status == want)) || fail "$what: status $status, not $want: $(cat "$work/err.txt")"
}

# The change that once left a root's Hall of Fame, which ended the next game with a
# file access error: the table is made new, as the owner's.
case_reset_hall() {
    run "reset-hall" 0 "$class_tool" reset-hall 5-6 --dir "$served"
    expect_owner_line tolvane-class err.txt
    [[ "$(stat -c %s "$served/bnlvl56.scr")" == 660 ]] || fail "reset-hall made no table"
    all_the_owners "reset-hall"
}

# A rename with the directory given relative, and a fresh start through a link to it.
case_mending() {
    (cd "$work/var/lib" && run "rename" 0 "$class_tool" rename --dir tolvane-web/classes/4b 1 Annika) || exit 1
    expect_owner_line tolvane-class err.txt
    grep -q 'Annika' out.txt || fail "rename showed no after row: $(cat out.txt)"
    ln -sfn "$served" "$work/class-link"
    run "reset" 0 "$class_tool" reset 1 --dir "$work/class-link"
    expect_owner_line tolvane-class err.txt
    all_the_owners "rename and reset"
    # The game finds the renamed child, started over, and saves her next problem.
    play $' Annika\r7\rn' || fail "Annika's game: status $?: $(cat errors.txt)"
    "$class_tool" report --format csv --dir "$served" >report.csv 2>/dev/null
    grep -q '^1,Annika,3-4,1,2,500,' report.csv || fail "Annika's game after the changes: $(cat report.csv)"
}

# A bank built into the class, and a report written out through the owner's rights.
case_bank() {
    rm "$served/bnlvl56.dat"
    # The source given relative to where the tool starts, which it leaves for the class.
    run "the bank build" 0 "$bank_tool" build level34.txt "$served/bnlvl56.dat"
    expect_owner_line tolvane-bank err.txt
    cmp -s "$served/bnlvl56.dat" bank34.dat || fail "the bank built is not the source's"
    all_the_owners "the bank build"
    # Reading a bank makes no file: it switches nothing.
    run "show" 0 "$bank_tool" show "$served/bnlvl56.dat" 1
    [[ ! -s err.txt ]] || fail "show said: $(cat err.txt)"
}

# The launcher plays in the class as its owner.
case_launcher() {
    play_root() {
        printf '%s' "$1" >"$work/keys"
        (cd "$work" && env -i PATH="$PATH" LC_ALL=C.UTF-8 HOME="$work" TOLVANE_DIR="$served" \
            timeout 20 "$launcher" <"$work/keys" >"$work/screen.txt" 2>"$work/errors.txt")
    }
    rm -f "$served/vendora"
    play_root $' Cy\r17\rn' || fail "root's game: status $?: $(cat errors.txt)"
    expect_owner_line tolvane errors.txt
    grep -q '^Cy  *500 ' screen.txt || fail "Cy's game is not in the Hall of Fame: $(cat screen.txt)"
    [[ -x "$served/vendora" ]] || fail "the launcher did not ready the class"
    all_the_owners "root's game"
}

# A switch that cannot be made (no right to set ids) is refused with the tools' file
# error status, and nothing is made.
case_refused() {
    rm -f "$served/bnlvl34.scr"
    local -a weak=(setpriv --bounding-set=-setuid,-setgid)
    run "reset-hall without the right to switch" 2 "${weak[@]}" "$class_tool" reset-hall 3-4 --dir "$served"
    grep -qF "tolvane-class: cannot work as uid $owner" err.txt || fail "no refusal: $(cat err.txt)"
    [[ ! -e "$served/bnlvl34.scr" && ! -s out.txt ]] || fail "the refused reset-hall changed something"
    run "a bank build without the right to switch" 2 "${weak[@]}" "$bank_tool" build level34.txt "$served/new.dat"
    grep -qF "tolvane-bank: cannot work as uid $owner" err.txt || fail "no refusal: $(cat err.txt)"
    [[ ! -e "$served/new.dat" ]] || fail "the refused build wrote the bank"
    all_the_owners "the refusals"
}

# A user of the password database: its own groups, the supplementary ones too.
case_user() {
    # Not local: the trap that removes them runs once the function is left.
    user=tvo$$ group=tvg$$ other=tvr$$
    groupadd "$group" && groupadd "$other" || fail "cannot make the groups"
    useradd -M -N -g "$group" -G "$other" -d /nonexistent -s /usr/sbin/nologin "$user" || fail "cannot make the user"
    remove() {
        userdel "$user" >/dev/null 2>&1
        groupdel "$group" >/dev/null 2>&1
        groupdel "$other" >/dev/null 2>&1
    }
    trap remove EXIT
    mkdir "$work/5a" "$work/reports"
    cp bank34.dat "$work/5a/bnlvl34.dat"
    chown -R "$user:$group" "$work/5a"
    # Only the other group may write the reports' folder.
    chown "root:$other" "$work/reports"
    chmod 770 "$work/reports"
    run "reset-hall as a user" 0 "$class_tool" reset-hall 3-4 --dir "$work/5a"
    [[ "$(cat err.txt)" == "tolvane-class: working as user $user (uid $(id -u "$user")), who owns $work/5a" ]] ||
        fail "the line for a user: $(cat err.txt)"
    [[ "$(stat -c '%U:%G' "$work/5a/bnlvl34.scr")" == "$user:$group" ]] ||
        fail "the table is $(stat -c '%U:%G' "$work/5a/bnlvl34.scr")"
    run "a report into the other group's folder" 0 "$class_tool" report --format csv --dir "$work/5a" \
        --output "$work/reports/5a.csv"
    [[ "$(stat -c %U "$work/reports/5a.csv")" == "$user" ]] || fail "the report is not the user's"
}

# Root's own directory: no switch, no line.
case_roots_own() {
    mkdir "$work/mine"
    cp bank34.dat "$work/mine/bnlvl34.dat"
    run "reset-hall in root's own directory" 0 "$class_tool" reset-hall 3-4 --dir "$work/mine"
    [[ ! -s err.txt ]] || fail "root's own directory: $(cat err.txt)"
    [[ "$(stat -c %u "$work/mine/bnlvl34.scr")" == 0 ]] || fail "root's own table is not root's"
}

check reset-hall case_reset_hall
check mending case_mending
check bank case_bank
check launcher case_launcher
check refused case_refused
check user case_user
check roots-own case_roots_own
((${#failed[@]} == 0)) || fail "these cases failed: ${failed[*]}"
echo "class owner test passed"
