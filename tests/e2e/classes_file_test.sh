#!/usr/bin/env bash
# The system's classes file of an installed tree (its etc/tolvane/classes): a child whose
# groups have exactly one class there plays in it, and tolvane --where says so; several
# classes, none, or a file nobody should trust leave the old rule, saying why on stderr
# where there is something to mend; the teacher's tool finds the same directory.
# Usage: classes_file_test.sh <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
install_tree "$work/prefix"
classes=$work/prefix/etc/tolvane/classes
mkdir -p "${classes%/*}"

# The child: as root (CI) nobody in the groups users and staff, as given to each case;
# otherwise the user, in the user's own groups.
if (($(id -u) == 0)); then
    chmod 755 "$work"
    first=users second=staff
    child() { # child GROUP[,GROUP] -- ARGUMENTS: the launcher as that child
        local groups=$1
        shift
        run_as=(setpriv --reuid=nobody --regid=nogroup --groups="$groups")
    }
else
    read -r first second _ <<<"$(id -Gn)"
    child() { run_as=(); }
fi
mkdir -p "$work/home" "$work/elsewhere" && chmod 777 "$work/home" "$work/elsewhere"

# Runs --where as the child in the groups $1; the directory and the reason go to
# $work/where.txt, stderr to $work/errors.txt.
where() {
    child "$1"
    shift
    (cd "$work/elsewhere" && run_launcher "$@" -- --where >"$work/where.txt" 2>"$work/errors.txt") ||
        fail "--where: status $? $(cat "$work/errors.txt")"
    run_as=()
}
expect_where() { # expect_where DIRECTORY REASON-PART [STDERR-PART]
    [[ "$(sed -n 1p "$work/where.txt")" == "$1" ]] || fail "--where: $(cat "$work/where.txt"), expected $1"
    [[ "$(sed -n 2p "$work/where.txt")" == *"$2"* ]] || fail "--where's reason: $(sed -n 2p "$work/where.txt")"
    if [[ -n "${3:-}" ]]; then
        [[ "$(wc -l <"$work/errors.txt")" -eq 1 ]] || fail "stderr: $(cat "$work/errors.txt")"
        grep -qF -- "tolvane: $3" "$work/errors.txt" || fail "stderr: $(cat "$work/errors.txt"), expected $3"
    else
        [[ ! -s "$work/errors.txt" ]] || fail "stderr: $(cat "$work/errors.txt")"
    fi
}
own=$work/home/.local/share/tolvane

# No file: the old rule, quietly.
where "$first"
expect_where "$own" "there is no $classes"

# The child's one class, among other groups' lines, faulty ones too.
class=$work/class4
mkdir "$class"
[[ $(id -u) == 0 ]] && chgrp "$first" "$class"
chmod 2775 "$class"
cat >"$classes" <<EOF
# group  class directory
nosuchgroup   relative/path
$first   $class
EOF
chmod 644 "$classes"
where "$first"
expect_where "$class" "you are in the group $first, whose class $classes names on line 3"
# TOLVANE_DIR comes first, the classes file before XDG_DATA_HOME.
where "$first" TOLVANE_DIR="$work/mine"
expect_where "$work/mine" "TOLVANE_DIR is set"
where "$first" XDG_DATA_HOME="$work/data"
expect_where "$class" "group $first"

# The game plays there: it readies the class's directory and keeps the child's record.
child "$first"
launch $' Ann\r1\e\e\e' || fail "a game in the class's directory: status $? $(cat "$work/errors.txt")"
run_as=()
[[ -f "$class/bnlvl34.dat" && -x "$class/vendora" ]] || fail "the class's directory was not readied: $(ls -A "$class")"
[[ "$(head -c 3 "$class/brennox.ssi")" == Ann ]] || fail "Ann's record is not in the class's roster"
[[ ! -e "$own" ]] || fail "the game made the child's own directory"
# The teacher's tool, without --dir, reports on the same class.
child "$first"
"${run_as[@]}" env -i PATH="$PATH" HOME="$work/home" "$work/prefix/bin/tolvane-class" report >report.txt 2>&1 ||
    fail "the teacher's tool: $(cat report.txt)"
run_as=()
grep -qF Ann report.txt || fail "the teacher's tool did not read the class: $(cat report.txt)"

# A relative directory of the child's group is left out, and said so.
printf '%s class4\n' "$first" >"$classes"
where "$first"
expect_where "$own" "none of your groups has a class in $classes" \
    "$classes:1: the class directory of the group $first is not an absolute path: line left out"

# Two classes: none is chosen, the old rule plays and stderr names both.
if [[ -n "${second:-}" ]]; then
    printf '%s %s\n%s %s\n' "$first" "$class" "$second" "$work/chess" >"$classes"
    where "$first,$second" XDG_DATA_HOME="$work/data"
    expect_where "$work/data/tolvane" "your groups have several classes in $classes" \
        "$classes: your groups have different classes ($first, line 1; $second, line 2), so none is chosen"
    # In one of them only, that one.
    if (($(id -u) == 0)); then
        where "$second"
        expect_where "$work/chess" "group $second"
    fi
else
    echo "only one group: the case of two classes is not run"
fi

# A file that others may change is not read: it would choose which vendora the children run.
printf '%s %s\n' "$first" "$class" >"$classes"
chmod 666 "$classes"
where "$first"
expect_where "$own" "$classes is not read" "$classes: others may change it (mode 0666): not read"
chmod 644 "$classes"
if (($(id -u) == 0)); then
    chown daemon "$classes"
    where "$first"
    expect_where "$own" "is not read" "$classes: its owner is neither root nor you: not read"
    chown root "$classes"
fi
# Nor is a FIFO in its place, and the launcher does not wait on it.
rm "$classes"
mkfifo "$classes"
where "$first"
expect_where "$own" "is not read" "$classes: not a regular file: not read"

# The teacher's tool adds a class's line: init --system, as root only.
rm "$classes"
class_tool_installed=$work/prefix/bin/tolvane-class
if (($(id -u) == 0)); then
    printf '# the school'"'"'s classes\nstaff %s\n' "$work/chess" >"$classes"
    chmod 644 "$classes"
    "$class_tool_installed" init --dir "$work/class5" --group "$first" --system >init.txt 2>&1 || fail "init --system: $(cat init.txt)"
    [[ "$(cat "$classes")" == "# the school's classes"$'\n'"staff $work/chess"$'\n'"$first $work/class5" ]] ||
        fail "the classes file after init --system: $(cat "$classes")"
    [[ "$(stat -c '%a %U' "$classes")" == "644 root" ]] || fail "the classes file is $(stat -c '%a %U' "$classes")"
    where "$first"
    expect_where "$work/class5" "group $first"
    # Once is enough; another class for the group is refused, and the file stays.
    cp "$classes" classes-before
    "$class_tool_installed" init --dir "$work/class5/" --group "$first" --system >init.txt 2>&1 || fail "init --system again: $(cat init.txt)"
    grep -qF "there already" init.txt || fail "init --system again: $(cat init.txt)"
    "$class_tool_installed" init --dir "$work/class6" --group "$first" --system >init.txt 2>&1
    (($? == 1)) || fail "a second class for $first: $(cat init.txt)"
    [[ ! -e "$work/class6" ]] || fail "a refused init --system made the directory"
    grep -qF "has the class $work/class5 already" init.txt || fail "a second class for $first: $(cat init.txt)"
    cmp -s "$classes" classes-before || fail "a refused init --system changed the file: $(cat "$classes")"
    # A file the launcher would not read is not changed either.
    chmod 664 "$classes"
    "$class_tool_installed" init --dir "$work/class7" --group daemon --system >init.txt 2>&1
    (($? == 1)) || fail "init --system on a file others may change: $(cat init.txt)"
    [[ ! -e "$work/class7" ]] || fail "a refused init --system made the directory"
    chmod 644 "$classes"
    # Classes added at once are all kept: each takes the lock for its change.
    groups=(bin sys adm tty disk lp mail news)
    for group in "${groups[@]}"; do
        "$class_tool_installed" init --dir "$work/at-once-$group" --group "$group" --system >"init-$group.txt" 2>&1 &
    done
    wait
    for group in "${groups[@]}"; do
        grep -qxF "$group $work/at-once-$group" "$classes" || fail "the class of $group was lost: $(cat "$classes" "init-$group.txt")"
    done
    [[ -z "$(find "${classes%/*}" -name '.*')" ]] || fail "a temporary file was left: $(ls -A "${classes%/*}")"
fi
# Not as anyone else: nothing is made.
child "$first"
"${run_as[@]}" env -i PATH="$PATH" HOME="$work/home" "$class_tool_installed" init --dir "$work/class8" --group "$first" --system \
    >init.txt 2>&1
status=$?
run_as=()
((status == 1)) || fail "init --system by a child: status $status $(cat init.txt)"
grep -qF "only root may" init.txt || fail "init --system by a child: $(cat init.txt)"
[[ ! -e "$work/class8" ]] || fail "a refused init --system made the directory"
echo "classes file test passed"
