#!/usr/bin/env bash
# The Debian package, built from the build tree as make package builds it but into a
# directory of its own: its name, its fields and the parts it holds under /usr.
# Usage: package_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: skipped"
        exit 77
    fi
done
[[ -n "$build_dir" ]] || fail "no build directory given"

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/package" >cpack.log 2>&1 || fail "cpack failed: $(cat cpack.log)"
deb=$work/package/tolvane_1.0-1_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || fail "no $(basename "$deb"), only: $(ls "$work/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == tolvane ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == 1.0-1 ]] || fail "Version: $(field Version)"
[[ "$(field Section)" == games ]] || fail "Section: $(field Section)"
[[ "$(field Depends)" == *libc6* && "$(field Depends)" == *libncursesw6* ]] || fail "Depends: $(field Depends)"
description=$(field Description)
[[ "$(sed -n 1p <<<"$description")" == "arithmetic word problems for children" ]] || fail "short description: $description"
(($(wc -l <<<"$description") > 3)) || fail "no long description: $description"
[[ "$description" == *tolvane-class* ]] || fail "the long description does not name the teacher's tool: $description"
[[ "$description" == *tolvane-web* ]] || fail "the long description does not name the class server: $description"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >contents.txt
want=(/usr/games/tolvane /usr/bin/tolvane-bank /usr/bin/tolvane-class /usr/lib/games/tolvane/tolvane
      /usr/share/games/tolvane/bnlvl34.dat /usr/share/games/tolvane/bnlvl56.dat
      /usr/share/games/tolvane/vendora /usr/share/games/tolvane/level34.txt
      /usr/share/games/tolvane/level56.txt /usr/share/doc/tolvane/copyright
      /usr/share/doc/tolvane/changelog.Debian.gz /usr/share/lintian/overrides/tolvane
      /usr/share/applications/tolvane.desktop /usr/share/icons/hicolor/scalable/apps/tolvane.svg
      /usr/lib/systemd/system/tolvane-web.service /usr/share/doc/tolvane/problem-sources.md
      /etc/tolvane/web-classes /etc/tolvane/web.conf)
for page in "$source_dir"/man/*.[1-8].in; do
    page=${page%.in}
    want+=("/usr/share/man/man${page##*.}/${page##*/}.gz")
done
for path in "${want[@]}"; do
    grep -qxF "$path" contents.txt || fail "$path is not in the package: $(cat contents.txt)"
done
grep -v '^/usr/' contents.txt | grep -qvxE '/|/etc/|/etc/tolvane/|/etc/tolvane/web-classes|/etc/tolvane/web.conf' &&
    fail "files outside /usr and the classes file: $(cat contents.txt)"
# The example classes file is the school's to change: dpkg keeps it across upgrades, and
# as shipped it names no class.
[[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" == $'/etc/tolvane/web-classes\n/etc/tolvane/web.conf' ]] ||
    fail "the classes file is not a conffile: $(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)"
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ".$1"; }
packaged /etc/tolvane/web-classes | grep -qvE '^[[:blank:]]*(#|$)' && fail "the example classes file names a class"
packaged /etc/tolvane/web.conf | grep -qvE '^[[:blank:]]*(#|$)' && fail "the example settings set something"
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' <(packaged /usr/lib/systemd/system/tolvane-web.service) ||
    fail "the unit's reload does not send SIGHUP"
grep -qF -- "--classes /etc/tolvane/web-classes" <(packaged /usr/lib/systemd/system/tolvane-web.service) ||
    fail "the unit does not read the shipped classes file"
# The installed rules of a problem source name what is installed, never the build tree.
packaged /usr/share/doc/tolvane/problem-sources.md >rules.md
grep -qF '`man tolvane-bank`' rules.md || fail "problem-sources.md does not point at the installed page"
grep -qF '/usr/share/games/tolvane' rules.md || fail "problem-sources.md does not say where the sources are"
grep -n 'build/' rules.md && fail "problem-sources.md points into the build tree"
dpkg-deb -c "$deb" | grep -F ./usr/games/tolvane | grep -q '^-rwxr-xr-x root/root' ||
    fail "the launcher is not a program of root's: $(dpkg-deb -c "$deb" | grep -F ./usr/games/tolvane)"
[[ "$(field Maintainer)" != *@localhost* ]] || fail "Maintainer: $(field Maintainer)"
[[ "$(packaged /usr/share/doc/tolvane/copyright | sed -n 1p)" == \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] || fail "the copyright file is not machine-readable"
# The packaged tree plays where it is unpacked.
dpkg-deb -x "$deb" "$work/unpacked"
launcher=$work/unpacked/usr/games/tolvane
launch "" || fail "the packaged launcher ended with $?: $(cat "$work/errors.txt")"
[[ "$(sed -n 25p "$work/screen.txt")" == *"Press any key to begin" ]] || fail "no title from the packaged game"
[[ -f "$work/home/.local/share/tolvane/bnlvl56.dat" ]] || fail "the packaged launcher did not ready its directory"

# What Debian asks of a package: lintian finds no error and no warning. CI installs it;
# a machine without it skips only this part.
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$deb" >lintian.txt 2>&1 || fail "lintian: $(cat lintian.txt)"
    grep -E '^[EW]: ' lintian.txt && fail "lintian: $(cat lintian.txt)"
else
    echo "lintian is missing: the package was not checked against Debian's rules"
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$work/unpacked/usr/share/applications/tolvane.desktop" >validate.txt 2>&1 ||
        fail "the menu entry: $(cat validate.txt)"
    grep -E ': (error|warning): ' validate.txt && fail "the menu entry: $(cat validate.txt)"
fi
echo "package test passed"
