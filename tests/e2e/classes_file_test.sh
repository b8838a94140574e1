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
echo "classes file test passed"
