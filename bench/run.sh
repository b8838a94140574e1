#!/usr/bin/env bash
# Runs every benchmark program of a build: bash bench/run.sh <build-dir>
set -u
build=${1:-build}
dir="$build/bench"
if ! compgen -G "$dir/*_bench" >/dev/null; then
    echo "no benchmark programs in $dir (is Google Benchmark installed?)"
    exit 1
fi
export TOLVANE="$build/tolvane"
# The launcher is measured as installed.
installed=$(mktemp -d)
trap 'rm -rf "$installed"' EXIT
if cmake --install "$build" --prefix "$installed" >/dev/null; then
    export TOLVANE_LAUNCHER="$installed/games/tolvane"
fi
status=0
for program in "$dir"/*_bench; do
    [[ -x "$program" ]] || continue
    echo "== $(basename "$program")"
    "$program" --benchmark_counters_tabular=true || status=1
done
exit $status
