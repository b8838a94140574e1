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

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >contents.txt
want=(/usr/bin/tolvane /usr/bin/tolvane-bank /usr/bin/tolvane-class /usr/libexec/tolvane/tolvane
      /usr/share/tolvane/bnlvl34.dat /usr/share/tolvane/bnlvl56.dat /usr/share/tolvane/vendora
      /usr/share/tolvane/level34.txt /usr/share/tolvane/level56.txt /usr/share/doc/tolvane/copyright
      /usr/lib/systemd/system/tolvane-web.service)
for page in "$source_dir"/man/*.[168]; do
    want+=("/usr/share/man/man${page##*.}/${page##*/}")
done
for path in "${want[@]}"; do
    grep -qxF "$path" contents.txt || fail "$path is not in the package: $(cat contents.txt)"
done
grep -v '^/usr/' contents.txt | grep -qv '^/$' && fail "files outside /usr: $(cat contents.txt)"
dpkg-deb -c "$deb" | grep -F ./usr/bin/tolvane | grep -q '^-rwxr-xr-x root/root' ||
    fail "the launcher is not a program of root's: $(dpkg-deb -c "$deb" | grep -F ./usr/bin/tolvane)"
# The packaged tree plays where it is unpacked.
dpkg-deb -x "$deb" "$work/unpacked"
launcher=$work/unpacked/usr/bin/tolvane
launch "" || fail "the packaged launcher ended with $?: $(cat "$work/errors.txt")"
[[ "$(sed -n 25p "$work/screen.txt")" == *"Press any key to begin" ]] || fail "no title from the packaged game"
[[ -f "$work/home/.local/share/tolvane/bnlvl56.dat" ]] || fail "the packaged launcher did not ready its directory"
echo "package test passed"
