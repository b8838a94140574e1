#!/usr/bin/env bash
# The installed tree, with a prefix and staged with DESTDIR: every part where it belongs,
# and the launcher runs the game from wherever the tree was put.
# Usage: install_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

# Checks the tree under $1 holds every part, and that the copies are the built ones.
expect_tree() {
    local root=$1 path page
    for path in bin/tolvane bin/tolvane-bank libexec/tolvane/tolvane share/tolvane/vendora; do
        [[ -f "$root/$path" && -x "$root/$path" ]] || fail "$root/$path is not there or not a program"
    done
    for path in share/tolvane/bnlvl34.dat share/tolvane/bnlvl56.dat; do
        cmp -s "$root/$path" "$build_dir/${path##*/}" || fail "$root/$path is not the built bank"
    done
    for path in share/tolvane/level34.txt share/tolvane/level56.txt; do
        cmp -s "$root/$path" "$source_dir/data/${path##*/}" || fail "$root/$path is not the source"
    done
    cmp -s "$root/libexec/tolvane/tolvane" "$game" || fail "the installed game is not the built one"
    for page in "$source_dir"/man/*.[168]; do
        [[ -f "$root/share/man/man${page##*.}/${page##*/}" ]] || fail "manual page ${page##*/} is not installed"
    done
    [[ -f "$root/share/doc/tolvane/copyright" ]] || fail "no copyright file"
    if [[ -d "$build_dir/web" ]]; then
        for path in "$build_dir"/web/*; do
            cmp -s "$path" "$root/share/tolvane/web/${path##*/}" || fail "the page's ${path##*/} is not installed"
        done
    fi
    if [[ -x "$build_dir/tolvane-class" ]]; then
        [[ -x "$root/bin/tolvane-class" ]] || fail "the teacher's tool is not installed"
    fi
}

install_tree "$work/prefix"
expect_tree "$work/prefix"
[[ "$launcher" == "$work/prefix/bin/tolvane" ]] || fail "launcher at $launcher"
launch "" || fail "the launcher from the prefix ended with $?: $(cat "$work/errors.txt")"
[[ "$(sed -n 25p "$work/screen.txt")" == *"Press any key to begin" ]] || fail "no title: $(cat "$work/screen.txt")"

# Staged for a package: the tree under the staging directory is complete and runs there,
# though the prefix it was made for does not exist.
install_tree /opt/tolvane-staged "$work/stage"
[[ ! -e /opt/tolvane-staged ]] || fail "the staged install wrote to its prefix"
expect_tree "$work/stage/opt/tolvane-staged"
launch "" XDG_DATA_HOME="$work/data" || fail "the staged launcher ended with $?: $(cat "$work/errors.txt")"
[[ "$(sed -n 25p "$work/screen.txt")" == *"Press any key to begin" ]] || fail "no title from the staged tree"
cmp -s "$work/data/tolvane/bnlvl34.dat" "$build_dir/bnlvl34.dat" || fail "the staged tree's bank was not copied"

# Started through a link, as a games directory might hold it.
ln -s "$launcher" "$work/tolvane-link"
launcher=$work/tolvane-link
launch "" TOLVANE_DIR="$work/linked" || fail "the launcher through a link ended with $?: $(cat "$work/errors.txt")"
[[ -f "$work/linked/vendora" ]] || fail "the launcher through a link did not ready its directory"
echo "install test passed"
