#!/usr/bin/env bash
# The installed tree, with a prefix and staged with DESTDIR: every part where it belongs,
# and the launcher runs the game from wherever the tree was put.
# Usage: install_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1

# Checks the tree under $1 holds every part where a game's parts go, that the copies
# are the built ones, and that the manual pages, gzipped, name the paths of the prefix
# $2 (the root itself unless staged), each of which is there.
expect_tree() {
    local root=$1 prefix=${2:-$1} path page name installed named
    for path in games/tolvane bin/tolvane-bank bin/tolvane-class lib/games/tolvane/tolvane \
        share/games/tolvane/vendora; do
        [[ -f "$root/$path" && -x "$root/$path" ]] || fail "$root/$path is not there or not a program"
    done
    for path in share/games/tolvane/bnlvl34.dat share/games/tolvane/bnlvl56.dat; do
        cmp -s "$root/$path" "$build_dir/${path##*/}" || fail "$root/$path is not the built bank"
    done
    for path in share/games/tolvane/level34.txt share/games/tolvane/level56.txt; do
        cmp -s "$root/$path" "$source_dir/data/${path##*/}" || fail "$root/$path is not the source"
    done
    cmp -s "$root/lib/games/tolvane/tolvane" "$game" || fail "the installed game is not the built one"
    for path in share/doc/tolvane/copyright share/doc/tolvane/problem-sources.md share/applications/tolvane.desktop; do
        [[ -f "$root/$path" ]] || fail "$root/$path is not installed"
    done
    # What only the Debian package holds.
    for path in share/doc/tolvane/changelog.Debian.gz share/lintian; do
        [[ ! -e "$root/$path" ]] || fail "$root/$path is installed, which is the package's alone"
    done
    if [[ -d "$build_dir/web" ]]; then
        for path in "$build_dir"/web/*; do
            cmp -s "$path" "$root/share/games/tolvane/web/${path##*/}" || fail "the page's ${path##*/} is not installed"
        done
    fi
    grep -qxF "Exec=x-terminal-emulator -geometry 80x25 -e $prefix/games/tolvane" "$root/share/applications/tolvane.desktop" ||
        fail "the menu entry does not start $prefix/games/tolvane: $(grep Exec "$root/share/applications/tolvane.desktop")"
    for page in "$source_dir"/man/*.[1-8].in; do
        name=${page##*/}
        name=${name%.in}
        [[ "$name" == *.8 && ! -e "$build_dir/tolvane-web" ]] && continue # the server is not built
        installed=$root/share/man/man${name##*.}/$name.gz
        [[ -f "$installed" ]] || fail "manual page $name is not installed as $installed"
        gzip -t "$installed" || fail "$installed is not gzipped"
        grep -q @ <(zcat "$installed" | grep -o '@[A-Z_]*@') && fail "$name holds a name the build did not fill in"
        # Every path of the prefix that the page names is in the tree.
        while read -r named; do
            [[ "$named" == "$prefix"/etc/* ]] && continue # the school's own configuration
            [[ -e "$root${named#"$prefix"}" ]] || fail "$name names $named, which is not installed"
        done < <(zcat "$installed" | sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\%//g' | grep -oE "(^|[^A-Za-z0-9_./-])$prefix/[A-Za-z0-9_./-]*[A-Za-z0-9_]" | sed 's|^[^/]||' | sort -u)
    done
    zcat "$root/share/man/man1/tolvane-bank.1.gz" | grep -qF "$(sed 's/-/\\-/g' <<<"$prefix")/share/games/tolvane" ||
        fail "the bank tool's page does not name the installed sources"
}

install_tree "$work/prefix"
expect_tree "$work/prefix"
# The class server's example classes file is installed once: a school's own stays
# through the next install.
if [[ -e "$build_dir/tolvane-web" ]]; then
    classes=$work/prefix/etc/tolvane/web-classes
    [[ -f "$classes" ]] || fail "no example classes file at $classes"
    echo "4b $work/4b" >"$classes"
    install_tree "$work/prefix"
    [[ "$(cat "$classes")" == "4b $work/4b" ]] || fail "an install replaced the school's classes file"
fi
[[ "$launcher" == "$work/prefix/games/tolvane" ]] || fail "launcher at $launcher"
launch "" || fail "the launcher from the prefix ended with $?: $(cat "$work/errors.txt")"
[[ "$(sed -n 25p "$work/screen.txt")" == *"Press any key to begin" ]] || fail "no title: $(cat "$work/screen.txt")"

# Every program of the tree answers --version with its name and the project's version,
# and --help with its usage, on standard output and with status 0.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ -n "$version" ]] || fail "no project version in $build_dir/CMakeCache.txt"
for program in "$work"/prefix/{games,bin,sbin}/*; do
    [[ -e "$program" ]] || continue
    name=${program##*/}
    out=$(env -i PATH="$PATH" HOME="$work/options-home" "$program" --version 2>"$work/errors.txt") ||
        fail "$name --version: status $?"
    [[ "$out" == "$name $version" && ! -s "$work/errors.txt" ]] ||
        fail "$name --version: \"$out\", stderr \"$(cat "$work/errors.txt")\""
    out=$(env -i PATH="$PATH" HOME="$work/options-home" "$program" --help 2>"$work/errors.txt") || fail "$name --help: status $?"
    [[ "$out" == "Usage: $name"* && ! -s "$work/errors.txt" ]] ||
        fail "$name --help: \"$out\", stderr \"$(cat "$work/errors.txt")\""
    grep -qF -- --version <<<"$out" || fail "$name --help does not name --version"
done
[[ ! -e "$work/options-home" ]] || fail "--help or --version made a play directory"

# Staged for a package: the tree under the staging directory is complete and runs there,
# though the prefix it was made for does not exist.
install_tree /opt/tolvane-staged "$work/stage"
[[ ! -e /opt/tolvane-staged ]] || fail "the staged install wrote to its prefix"
expect_tree "$work/stage/opt/tolvane-staged" /opt/tolvane-staged
launch "" XDG_DATA_HOME="$work/data" || fail "the staged launcher ended with $?: $(cat "$work/errors.txt")"
[[ "$(sed -n 25p "$work/screen.txt")" == *"Press any key to begin" ]] || fail "no title from the staged tree"
cmp -s "$work/data/tolvane/bnlvl34.dat" "$build_dir/bnlvl34.dat" || fail "the staged tree's bank was not copied"

# Started through a link, as a games directory might hold it.
ln -s "$launcher" "$work/tolvane-link"
launcher=$work/tolvane-link
launch "" TOLVANE_DIR="$work/linked" || fail "the launcher through a link ended with $?: $(cat "$work/errors.txt")"
[[ -f "$work/linked/vendora" ]] || fail "the launcher through a link did not ready its directory"
echo "install test passed"
