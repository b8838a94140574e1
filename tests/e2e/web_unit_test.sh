#!/usr/bin/env bash
# The class server's systemd unit, as installed: it names the installed server and
# classes file, runs as a user of its own with its state private, and systemd-analyze
# finds nothing to say about it.
# Usage: web_unit_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
[[ -f "$source_dir/tools/web/tolvane-web.service" ]] || fail "no unit in the source tree"
if [[ ! -f "$build_dir/tools/web/libtolvane_web_state.a" ]]; then
    echo "the class server is not built here: skipped"
    exit 77
fi

for prefix in /usr /usr/local; do
    install_tree "$prefix" "$work/stage$prefix"
    unit=$work/stage$prefix$prefix/lib/systemd/system/tolvane-web.service
    [[ -f "$unit" ]] || fail "no unit installed under $prefix: $(cat "$work/install.log")"
    classes=$prefix/etc/tolvane/web-classes
    [[ $prefix == /usr ]] && classes=/etc/tolvane/web-classes
    grep -qxF "ExecStart=$prefix/bin/tolvane-web --classes $classes --state /var/lib/tolvane-web/state" "$unit" ||
        fail "the unit under $prefix starts: $(grep ExecStart "$unit")"
    grep -q "@TOLVANE" "$unit" && fail "a placeholder is left in the unit: $(grep @TOLVANE "$unit")"
done
for setting in DynamicUser=yes StateDirectory=tolvane-web StateDirectoryMode=0700 UMask=0077 KillMode=mixed \
    NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes CapabilityBoundingSet=; do
    grep -qxF "$setting" "$unit" || fail "the unit lacks $setting"
done

if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "systemd-analyze is missing: the unit's form is not checked"
    echo "web unit test passed"
    exit 0
fi
# systemd-analyze looks for the program the unit starts: the staged one stands in.
mkdir -p "$work/check"
sed "s|^ExecStart=/usr/bin/tolvane-web|ExecStart=$work/stage/usr/usr/bin/tolvane-web|" \
    "$work/stage/usr/usr/lib/systemd/system/tolvane-web.service" >"$work/check/tolvane-web.service"
if [[ ! -x "$work/stage/usr/usr/bin/tolvane-web" ]]; then
    # Built without the server's program: any program will do for the unit's form.
    sed -i "s|^ExecStart=[^ ]*|ExecStart=$(command -v true)|" "$work/check/tolvane-web.service"
fi
said=$(systemd-analyze verify --man=no "$work/check/tolvane-web.service" 2>&1) ||
    fail "systemd-analyze verify failed: $said"
[[ -z "$said" ]] || fail "systemd-analyze verify says: $said"
echo "web unit test passed"
