#!/usr/bin/env bash
# The page bench (bench/page_bench.js) with its peers readied: bash bench/page_bench.sh <build-dir>
#
# WeTTY comes from npm, pinned by bench/peers/package-lock.json, into <build-dir>/bench/peers;
# its pseudo-terminal module has no Linux build of its own in the package, so it is
# compiled here against the system's Node.js headers. Where that fails the bench goes on
# without WeTTY. shellinabox runs as a user of its own, made here when run as root.
set -u
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
peers="$build/bench/peers"
user=${BENCH_SIB_USER:-tolvane-bench}

if [[ ! -f "$peers/installed.stamp" || "$source_dir/bench/peers/package-lock.json" -nt "$peers/installed.stamp" ]]; then
    mkdir -p "$peers"
    cp "$source_dir/bench/peers/package.json" "$source_dir/bench/peers/package-lock.json" "$peers/"
    node_gyp=$(dirname "$(readlink -f "$(command -v npm)")")/../node_modules/node-gyp/bin/node-gyp.js
    headers=$(dirname "$(dirname "$(readlink -f "$(command -v node)")")")
    if (cd "$peers" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) &&
        [[ -f "$node_gyp" && -f "$headers/include/node/node.h" ]] &&
        (cd "$peers/node_modules/node-pty" && node "$node_gyp" rebuild --nodedir="$headers" --loglevel=error >/dev/null); then
        touch "$peers/installed.stamp"
    else
        echo "# WeTTY did not install: the bench goes on without it"
    fi
fi
[[ -f "$peers/installed.stamp" ]] && export BENCH_WETTY="$peers/node_modules/wetty"

if [[ $(id -u) == 0 ]] && ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
export BENCH_SIB_USER=$user

TOLVANE_BUILD="$build" NODE_PATH="$build/tests/web-npm/node_modules" exec node "$source_dir/bench/page_bench.js"
