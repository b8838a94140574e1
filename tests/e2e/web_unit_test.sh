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
    server=$prefix/bin/tolvane-web
    [[ -x "$work/stage$prefix$prefix/sbin/tolvane-web" ]] && server=$prefix/sbin/tolvane-web
    grep -qxF "ExecStart=$server --classes $classes --state /var/lib/tolvane-web/state" "$unit" ||
        fail "the unit under $prefix starts: $(grep ExecStart "$unit")"
    if [[ -x "$build_dir/tolvane-web" ]]; then
        [[ -x "$work/stage$prefix$server" ]] || fail "the unit starts $server, which is not installed"
    fi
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
server=$(sed -n 's|^ExecStart=\([^ ]*\) .*|\1|p' "$work/stage/usr/usr/lib/systemd/system/tolvane-web.service")
sed "s|^ExecStart=$server|ExecStart=$work/stage/usr$server|" \
    "$work/stage/usr/usr/lib/systemd/system/tolvane-web.service" >"$work/check/tolvane-web.service"
if [[ ! -x "$work/stage/usr$server" ]]; then
    # Built without the server's program: any program will do for the unit's form.
    sed -i "s|^ExecStart=[^ ]*|ExecStart=$(command -v true)|" "$work/check/tolvane-web.service"
fi
said=$(systemd-analyze verify --man=no "$work/check/tolvane-web.service" 2>&1) ||
    fail "systemd-analyze verify failed: $said"
[[ -z "$said" ]] || fail "systemd-analyze verify says: $said"
echo "web unit test passed"
