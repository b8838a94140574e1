#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each and ends non-zero when any
# finds a crash, a leak, a sanitizer report or an input slower than one second.
#   tests/fuzz/run.sh BUILD SECONDS
# Each target grows its corpus in BUILD/corpus/<name>, starting from its seeds in
# tests/fuzz/<name>/, with the dictionary tests/fuzz/<name>.dict when there is one;
# what it finds goes to BUILD/findings/<name>/.
set -uo pipefail

build=$(cd "${1:?usage: run.sh BUILD SECONDS}" && pwd)
seconds=${2:?usage: run.sh BUILD SECONDS}
list="$build/fuzz_targets.txt"
if [ ! -s "$list" ]; then
    echo "fuzz: $list lists no targets: is $build a fuzz build?" >&2
    exit 1
fi

# Stack traces name functions and lines only with a symbolizer; clang-19 comes without
# one, so an older one from the machine will do.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
    for symbolizer in /usr/lib/llvm-19/bin/llvm-symbolizer "$(command -v llvm-symbolizer || true)"; do
        if [ -x "$symbolizer" ]; then
            export ASAN_SYMBOLIZER_PATH=$symbolizer
            break
        fi
    done
fi

failed=()
summary=()
while read -r name program seeds max_len; do
    corpus="$build/corpus/$name"
    findings="$build/findings/$name"
    log="$build/logs/$name.log"
    mkdir -p "$corpus" "$findings" "$build/logs"
    dictionary=()
    [ -f "$seeds.dict" ] && dictionary=(-dict="$seeds.dict")
    echo "== fuzz $name for ${seconds}s"
    # libFuzzer's own exit statuses are made distinct; a sanitizer that stops the run
    # ends it with its own status (1).
    "$program" "$corpus" "$seeds" \
        -max_total_time="$seconds" -timeout=1 -max_len="$max_len" -rss_limit_mb=2048 \
        -error_exitcode=77 -timeout_exitcode=70 -artifact_prefix="$findings/" \
        -print_final_stats=1 "${dictionary[@]}" </dev/null >"$log" 2>&1
    status=$?
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
    rate=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}')
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    cov=$(sed -nE 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/.*/cov \1, features \2, corpus \3/p' <<<"$done_line")
    case $status in
        0) verdict="ok" ;;
        70) verdict="an input ran longer than 1 s" ;;
        77) verdict="crash, leak or broken property" ;;
        *) verdict="stopped with status $status (sanitizer report, out of memory or signal)" ;;
    esac
    # A report that did not stop the run still counts.
    if [ $status -eq 0 ] && grep -qE '^(==[0-9]+==ERROR|SUMMARY: |.*runtime error: |fuzz property broken)' "$log"; then
        verdict="a sanitizer or property report in the log"
        status=1
    fi
    if [ $status -eq 0 ] && [ -z "$done_line" ]; then
        verdict="no final statistics: the run did not finish"
        status=1
    fi
    summary+=("$(printf '%-14s %s; %s runs, %s/s; %s' "$name" "$verdict" "${runs:-?}" "${rate:-?}" "${cov:-?}")")
    if [ $status -ne 0 ]; then
        failed+=("$name")
        grep -E 'ERROR|SUMMARY|runtime error|ALARM|Test unit written|fuzz property' "$log" | head -20 >&2
        echo "   full log: $log; inputs: $findings/" >&2
    fi
done <"$list"

echo "== fuzz summary (${seconds}s each)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: findings in: ${failed[*]}" >&2
    exit 1
fi
