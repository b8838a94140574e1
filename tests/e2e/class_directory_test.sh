#!/usr/bin/env bash
# A class's shared directory, where one child acts in bad faith against the others and
# the teacher: each case below is something such a child could once do, and now cannot.
# As root the children and the teacher are real users of a class group made for the
# test (and removed after it); otherwise they are all the user who runs the test, and
# the cases that need another user are skipped.
# Usage: class_directory_test.sh <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
[[ -n "$class_tool" ]] || fail "no teacher's tool given"

install_tree "$work/prefix"
tool=$work/prefix/bin/tolvane-class
chmod 755 "$work"

# The people: ann acts in bad faith, bo is her classmate, tess the teacher.
if (($(id -u) == 0)); then
    for command in useradd userdel groupadd groupdel setpriv; do
        command -v "$command" >/dev/null || fail "$command is missing: the class cannot be made as root"
    done
    suffix=$$
    group=tvc$suffix
    ann=tva$suffix bo=tvb$suffix tess=tvt$suffix
    remove_people() {
        for who in "$ann" "$bo" "$tess"; do userdel "$who" >/dev/null 2>&1; done
        groupdel "$group" >/dev/null 2>&1
        cleanup
    }
    trap remove_people EXIT
    groupadd "$group" || fail "cannot make the group $group"
    for who in "$ann" "$bo" "$tess"; do
        useradd -M -N -g "$group" -d "$work/home-$who" -s /bin/sh "$who" || fail "cannot make the user $who"
        mkdir -p "$work/home-$who"
        chown "$who:$group" "$work/home-$who"
        chmod 700 "$work/home-$who"
    done
    others=1
else
    group=$(id -gn)
    ann=$(id -un) bo=$ann tess=$ann
    for who in "$ann"; do mkdir -p "$work/home-$who"; done
    others=0
fi
# as WHO COMMAND...: runs the command as that person, in an environment of their own.
as() {
    local who=$1
    shift
    local -a become=()
    ((others)) && become=(setpriv --reuid="$who" --regid="$group" --init-groups)
    "${become[@]}" env -i PATH="$PATH" LC_ALL=C.UTF-8 HOME="$work/home-$who" "$@"
}
# play WHO DIR KEYS: one game through the launcher in DIR, keys redirected; the last
# screen in $work/screen.txt, standard error in $work/errors.txt, the status returned.
# A game that would wait for ever is stopped after 20 seconds (status 124).
play() {
    local who=$1 dir=$2 keys=$3
    printf '%s' "$keys" >"$work/keys"
    chmod 644 "$work/keys"
    (cd "$work" && as "$who" TOLVANE_DIR="$dir" timeout 20 "$launcher" <"$work/keys" >"$work/screen.txt" 2>"$work/errors.txt")
}
expect_report() {
    local what=$1 status=$2 message=$3 reason=$4
    ((status == 255)) || fail "$what: status $status, not the run-time error report: $(cat "$work/errors.txt")"
    grep -qF "$message in module BRENNOX" "$work/screen.txt" || fail "$what: no \"$message\" report: $(cat "$work/screen.txt")"
    grep -qF "$reason" "$work/errors.txt" || fail "$what: stderr is not \"$reason\": $(cat "$work/errors.txt")"
}

# Two problems with one answer, so any draw takes the same keys.
cp "$source_dir/tests/e2e/fixtures/baker_and_bus.txt" "$work/level34.txt"
chmod 644 "$work/level34.txt"

# The directory as the teacher sets it up now, and one as a school once made it by hand
# (group-writable and setgid, files of the group), where a child may replace any file.
school=$work/school
mkdir "$school"
chown "$tess:$group" "$school"
class=$school/class
failed=()
if ! as "$tess" "$tool" init --dir "$class" --group "$group" >init.txt 2>&1; then
    # Made by hand as the man page once told, so that the other cases still run.
    echo "FAIL: init: $(cat init.txt)"
    failed+=(init)
    as "$tess" sh -c "mkdir '$class' && chmod 2775 '$class'"
fi
as "$tess" rm -f "$class/bnlvl34.dat"
as "$tess" "$work/prefix/bin/tolvane-bank" build "$work/level34.txt" "$class/bnlvl34.dat" >/dev/null ||
    fail "the teacher's bank was not built"
handmade=$school/handmade
mkdir "$handmade"
cp "$class/bnlvl34.dat" "$handmade/"
chown -R "$tess:$group" "$handmade"
chmod 2775 "$handmade"

check() {
    local name=$1
    shift
    if ! ("$@"); then failed+=("$name"); fi
}

# init: the directory and what it made, as the teacher's.
case_init() {
    [[ "$(stat -c '%a %U %G' "$class")" == "3770 $tess $group" ]] || fail "the class directory is $(stat -c '%a %U %G' "$class")"
    for file in brennox.ssi bnlvl34.scr bnlvl56.scr; do
        [[ "$(stat -c '%a %U %G %s' "$class/$file")" == "660 $tess $group 0" ]] ||
            fail "$file is $(stat -c '%a %U %G %s' "$class/$file")"
        grep -qF "$class/$file" init.txt || fail "init did not name $file: $(cat init.txt)"
    done
    for file in bnlvl34.dat bnlvl56.dat vendora; do
        grep -qF "$class/$file" init.txt || fail "init did not name $file: $(cat init.txt)"
    done
    [[ "$(stat -c '%a' "$class/vendora")" == 755 ]] || fail "vendora is $(stat -c '%a' "$class/vendora")"
    [[ "$(stat -c '%a' "$class/bnlvl56.dat")" == 644 ]] || fail "bnlvl56.dat is $(stat -c '%a' "$class/bnlvl56.dat")"
    # A game plays there as before, and the file it adds keeps the group's access.
    play "$bo" "$class" $' Bo\r1' || fail "a game in the class directory: status $? $(cat "$work/errors.txt")"
    grep -qF "Person currently playing is Bo" "$work/screen.txt" || fail "Bo is not playing: $(cat "$work/screen.txt")"
    [[ "$(head -c 2 "$class/brennox.ssi")" == Bo ]] || fail "the roster does not hold Bo"
    # Again on the set-up directory: every file is kept as it is, and said so.
    as "$tess" "$tool" init --dir "$class" --group "$group" >again.txt 2>&1 || fail "init again: $(cat again.txt)"
    [[ "$(grep -c '^kept ' again.txt)" == 7 ]] || fail "init again: $(cat again.txt)"
    [[ "$(head -c 2 "$class/brennox.ssi")" == Bo ]] || fail "init again changed the roster"
}

# 1. The companion program another child put in place is not run.
case_companion() {
    ((others)) || return 0
    printf '#!/bin/sh\ntouch "%s/ran-as-$(id -un)"\n' "$work" >"$work/evil"
    chmod 755 "$work/evil"
    # Where the modes are init's, she can neither change it nor put hers in its place.
    as "$ann" sh -c "cat '$work/evil' > '$class/vendora'" 2>/dev/null && fail "ann wrote the class's vendora"
    as "$ann" cp "$work/evil" "$class/mine"
    as "$ann" mv -f "$class/mine" "$class/vendora" 2>/dev/null && fail "ann put her program in vendora's place"
    as "$ann" rm -f "$class/mine"
    # Where the directory lets her replace it, the game refuses hers.
    as "$ann" sh -c "rm -f '$handmade/vendora' && cp '$work/evil' '$handmade/vendora'" || fail "ann could not replace it"
    play "$bo" "$handmade" $' \e'
    expect_report "another's vendora" $? "Permission denied" "vendora: not run: it belongs to user"
    [[ ! -e "$work/ran-as-$bo" ]] || fail "ann's program ran as bo"
}

# 2. No record file is opened through a link: nothing is written where it leads.
case_links() {
    printf 'my essay\n' >"$work/home-$bo/essay.txt"
    chown "$bo" "$work/home-$bo/essay.txt"
    chmod 600 "$work/home-$bo/essay.txt"
    printf 'my grades\n' >"$work/home-$tess/grades.txt"
    chown "$tess" "$work/home-$tess/grades.txt"
    as "$ann" sh -c "rm -f '$handmade/brennox.ssi' && ln -s '$work/home-$bo/essay.txt' '$handmade/brennox.ssi'"
    play "$bo" "$handmade" $' Bo\r1'
    expect_report "a roster linked to bo's essay" $? "Path/File access error" \
        "brennox.ssi: not used: a symbolic link, not a regular file"
    [[ "$(cat "$work/home-$bo/essay.txt")" == "my essay" ]] || fail "bo's game wrote into his essay"

    as "$ann" sh -c "rm -f '$handmade/brennox.ssi' && ln -s '$work/home-$tess/grades.txt' '$handmade/brennox.ssi'"
    as "$tess" "$tool" reset 1 --dir "$handmade" >out.txt 2>err.txt
    status=$?
    ((status == 2)) || fail "reset on a linked roster: status $status"
    grep -qF "not used: a symbolic link" err.txt || fail "reset on a linked roster: $(cat err.txt)"
    [[ "$(cat "$work/home-$tess/grades.txt")" == "my grades" ]] || fail "the teacher's reset wrote into her file"

    as "$ann" sh -c "rm -f '$handmade/bnlvl34.scr' && ln -s '$work/home-$tess/made.txt' '$handmade/bnlvl34.scr'"
    as "$tess" "$tool" reset-hall 3-4 --dir "$handmade" >out.txt 2>err.txt && fail "reset-hall through a dangling link"
    [[ ! -e "$work/home-$tess/made.txt" ]] || fail "reset-hall made a file in the teacher's home"
    as "$ann" rm -f "$handmade/brennox.ssi" "$handmade/bnlvl34.scr"
}

# 3. The teacher's report never goes where a child's link points.
case_output() {
    printf 'alias ls=ls\n' >"$work/home-$tess/.bashrc"
    chown "$tess" "$work/home-$tess/.bashrc"
    play "$ann" "$class" $' touch pwned\r1'
    as "$ann" ln -s "$work/home-$tess/.bashrc" "$class/class.csv"
    (cd "$class" && as "$tess" "$tool" report --format csv --output class.csv --dir .) >out.txt 2>err.txt ||
        fail "the report: $(cat err.txt)"
    [[ "$(cat "$work/home-$tess/.bashrc")" == "alias ls=ls" ]] || fail "the report went into the teacher's .bashrc"
    [[ -f "$class/class.csv" && ! -L "$class/class.csv" ]] || fail "class.csv is not the report"
    grep -qF "touch pwned" "$class/class.csv" || fail "the report does not hold the name"
    as "$tess" rm -f "$class/class.csv"
}

# 4. A name that a spreadsheet would run comes out of the csv as text.
case_formulas() {
    play "$ann" "$class" $' =1+2\r142\rN'
    as "$tess" "$tool" report --format csv --dir "$class" >report.csv 2>err.txt || fail "the report: $(cat err.txt)"
    grep -qF ",'=1+2," report.csv || fail "the name is not kept as text: $(cat report.csv)"
    as "$tess" "$tool" halls --format csv --dir "$class" >halls.csv 2>err.txt || fail "halls: $(cat err.txt)"
    grep -qF ",'=1+2," halls.csv || fail "the Hall of Fame name is not kept as text: $(cat halls.csv)"
}

# 5. Nobody outside the class can even open a player file, so none can lock one.
case_outsiders() {
    ((others)) || return 0
    setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c "exec 3<'$class/brennox.ssi'" 2>/dev/null &&
        fail "a user outside the class opened the roster"
    return 0
}

# 6. A FIFO in a player file's place ends the game with the report instead of hanging it.
case_fifo() {
    as "$ann" sh -c "rm -f '$handmade/brennox.ssi' && mkfifo -m 620 '$handmade/brennox.ssi'"
    # Bo may only write it, so it cannot even be opened; one's own FIFO opens and is refused.
    local reason="brennox.ssi: not used: a FIFO, not a regular file"
    ((others)) && reason="brennox.ssi: Permission denied (EACCES)"
    play "$bo" "$handmade" $' Bo\r1'
    expect_report "a FIFO for a roster" $? "Path/File access error" "$reason"
    as "$tess" timeout 20 "$tool" report --dir "$handmade" >out.txt 2>err.txt
    status=$?
    ((status == 2)) || fail "the report on a FIFO: status $status"
    as "$ann" rm -f "$handmade/brennox.ssi"
}

# 7. A roster that is a device is refused; a huge roster or source takes little memory.
case_sizes() {
    as "$ann" sh -c "rm -f '$handmade/brennox.ssi' && ln -s /dev/zero '$handmade/brennox.ssi'"
    play "$bo" "$handmade" $' Bo\r1'
    expect_report "a roster linked to /dev/zero" $? "Path/File access error" "brennox.ssi: not used: a symbolic link"
    as "$tess" "$tool" report --dir "$handmade" >out.txt 2>err.txt && fail "the report used /dev/zero as the roster"
    as "$ann" rm -f "$handmade/brennox.ssi"

    # Memory is measured only where no sanitizer's own memory counts in.
    local -a measure=()
    if [[ -x /usr/bin/time ]] && ! ldd "$tool" 2>/dev/null | grep -q 'libasan\|libubsan'; then
        measure=(/usr/bin/time -f %M -o "$work/rss.txt")
        local big=$work/big
        mkdir "$big"
        truncate -s 2G "$big/brennox.ssi" "$big/bnlvl56.dat"
        local lines
        lines=$("${measure[@]}" "$tool" report --format csv --dir "$big" 2>err.txt | wc -l)
        ((PIPESTATUS[0] == 0)) || fail "the 2 GB report: $(cat err.txt)"
        ((lines == 2147483648 / 212 + 1)) || fail "the 2 GB report has $lines lines"
        (($(cat "$work/rss.txt") < 65536)) || fail "the 2 GB report beside a 2 GB bank took $(cat "$work/rss.txt") kB"
        rm -rf "$big"
    fi
    local source=$work/source
    mkdir "$source"
    cp "$class/bnlvl34.dat" "$source/"
    truncate -s 6G "$source/level34.txt"
    "${measure[@]}" "$tool" report --format html --dir "$source" >"$source/out.html" 2>err.txt ||
        fail "the html report: $(cat err.txt)"
    grep -qF "level34.txt: more than 4 MB" "$source/out.html" || fail "the page does not say why the source was not read"
    if ((${#measure[@]})); then
        (($(cat "$work/rss.txt") < 65536)) || fail "the html report beside a 6 GB source took $(cat "$work/rss.txt") kB"
    fi
    rm -rf "$source"
}

# 8. The banks are the teacher's alone, however the child's umask is set.
case_banks() {
    if ((others)); then
        as "$ann" sh -c "printf x >> '$class/bnlvl34.dat'" 2>/dev/null && fail "ann wrote into the class's bank"
        as "$ann" sh -c "cp '$class/bnlvl34.dat' '$class/b' && mv -f '$class/b' '$class/bnlvl34.dat'" 2>/dev/null &&
            fail "ann put her bank in the class's bank's place"
    fi
    rm -f "$handmade/bnlvl56.dat" "$handmade/vendora"
    (umask 002 && play "$ann" "$handmade" $' \e') || fail "a game in the handmade directory: $(cat "$work/errors.txt")"
    [[ "$(stat -c %a "$handmade/bnlvl56.dat")" == 644 ]] || fail "the launcher copied a bank $(stat -c %a "$handmade/bnlvl56.dat")"
    [[ "$(stat -c %a "$handmade/vendora")" == 755 ]] || fail "the launcher copied vendora $(stat -c %a "$handmade/vendora")"
    (umask 000 && as "$tess" "$work/prefix/bin/tolvane-bank" build "$work/level34.txt" "$handmade/new.dat") >/dev/null ||
        fail "the bank was not built"
    [[ "$(stat -c %a "$handmade/new.dat")" == 644 ]] || fail "a built bank is $(stat -c %a "$handmade/new.dat")"
}

# 9. Whether children may reset a Hall of Fame is the teacher's to say: init says no,
# and a settings file a child puts in its place is not used.
case_settings() {
    [[ "$(stat -c '%a %U %G' "$class/class.conf")" == "644 $tess $group" ]] ||
        fail "class.conf is $(stat -c '%a %U %G' "$class/class.conf")"
    grep -qx "hall-reset off" "$class/class.conf" || fail "init's class.conf: $(cat "$class/class.conf")"
    play "$bo" "$class" $' Bo\e' || fail "a game: status $? $(cat "$work/errors.txt")"
    [[ "$(tail -n 1 "$work/screen.txt")" == "ESC - Exit" ]] || fail "the Hall of Fame offers a reset: $(cat "$work/screen.txt")"
    ((others)) || return 0
    as "$ann" sh -c "printf 'x' >> '$class/class.conf'" 2>/dev/null && fail "ann wrote into class.conf"
    as "$tess" rm "$class/class.conf"
    as "$ann" sh -c "printf 'hall-reset off\n' > '$class/class.conf' && chmod 644 '$class/class.conf'" ||
        fail "ann could not make a file in the class directory"
    play "$bo" "$class" $' Bo\e' || fail "a game: status $? $(cat "$work/errors.txt")"
    tail -n 1 "$work/screen.txt" | grep -qF "F1 - Reset scores" || fail "ann's class.conf was used: $(cat "$work/screen.txt")"
    as "$tess" "$tool" hall-reset --dir "$class" >shown.txt 2>&1 || fail "hall-reset: $(cat shown.txt)"
    grep -qF "the game does not use $class/class.conf: it belongs to user $(id -u "$ann")" shown.txt ||
        fail "hall-reset does not say why ann's file is not used: $(cat shown.txt)"
    # The teacher, who owns the directory, puts hers in its place.
    as "$tess" "$tool" hall-reset --dir "$class" off >set.txt 2>&1 || fail "hall-reset off: $(cat set.txt)"
    [[ "$(stat -c '%a %U' "$class/class.conf")" == "644 $tess" ]] || fail "class.conf is $(stat -c '%a %U' "$class/class.conf")"
    grep -qx "now: children may reset the Hall of Fame: off ($class/class.conf)" set.txt || fail "hall-reset off: $(cat set.txt)"
    # Only the owner or root may set it: the game would use no one else's file.
    as "$ann" "$tool" hall-reset --dir "$class" on >set.txt 2>&1 && fail "ann set hall-reset"
    grep -qF "only of the directory's owner" set.txt || fail "ann's hall-reset: $(cat set.txt)"
    grep -qx "hall-reset off" "$class/class.conf" || fail "ann's hall-reset changed class.conf"
}

check init case_init
check companion case_companion
check links case_links
check output case_output
check formulas case_formulas
check outsiders case_outsiders
check fifo case_fifo
check sizes case_sizes
check banks case_banks
check settings case_settings
((${#failed[@]} == 0)) || fail "these cases failed: ${failed[*]}"
echo "class directory test passed"
