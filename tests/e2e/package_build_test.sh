#!/usr/bin/env bash
# make package configures a build tree of its own that holds only what the package
# does: the programs, the banks and the page, and no test, fuzz replay, benchmark or
# the browser tests' npm packages, which a school's IT person would otherwise build
# and download just to make the package.
# Usage: package_build_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
command -v make >/dev/null 2>&1 || { echo "make is missing: skipped"; exit 77; }

tree=$work/package-tree
# The commands make package runs, with the package check left out: only its configure
# step is run here, as make runs it, from the source tree.
make -s -n -C "$source_dir" package PACKAGE_BUILD="$tree" NEEDS=: JOBS=1 >commands.txt 2>&1 ||
    fail "make -n package: $(cat commands.txt)"
configure=$(grep -E "^cmake -S .* -B $tree( |$)" commands.txt)
[[ -n "$configure" ]] || fail "make package configures no tree of its own: $(cat commands.txt)"
grep -qE "^cmake --build $tree .*--target package" commands.txt || fail "make package builds elsewhere: $(cat commands.txt)"
(cd "$source_dir" && eval "$configure") >configure.log 2>&1 || fail "the package's configure: $(cat configure.log)"

cmake --build "$tree" --target help >targets.txt 2>&1 || fail "no targets: $(cat targets.txt)"
for wanted in tolvane tolvane-launcher tolvane-bank tolvane-class banks package; do
    grep -qxF "... $wanted" targets.txt || fail "the package's tree lacks $wanted: $(cat targets.txt)"
done
if [[ -e "$build_dir/tolvane-web" ]]; then
    for wanted in tolvane-web web_page; do
        grep -qxF "... $wanted" targets.txt || fail "the package's tree lacks $wanted"
    done
fi
grep -iE '^\.\.\. .*(test|fuzz|bench|web_load|web_client)' targets.txt &&
    fail "the package's tree builds what the package does not hold"
for folder in tests bench; do
    [[ ! -e "$tree/$folder" ]] || fail "the package's tree takes in $folder/"
done
echo "package build test passed"
