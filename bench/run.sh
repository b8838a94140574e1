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
# The class server under 200 sessions at once, through its own WebSocket client: a class
# whose every problem's answer is 42.
if [[ -x "$dir/web_load" && -x "$build/tolvane-web" ]]; then
    echo "== web_load"
    class=$(mktemp -d)
    trap 'rm -rf "$installed" "$class"' EXIT
    mkdir -p "$class/class"
    checks=("6 x 7" "7 x 6" "40 + 2" "2 + 40" "50 - 8" "84 / 2" "21 x 2" "2 x 21")
    for check in "${checks[@]}"; do
        printf 'problem\ntopic: arithmetic\n|\n|   Work out %s.\n|   What is it?\nanswer: 42\ncheck: %s\n\n' "$check" "$check"
    done >"$class/level34.txt"
    if "$build/tolvane-bank" build "$class/level34.txt" "$class/class/bnlvl34.dat" >/dev/null; then
        "$dir/web_load" "$build/tolvane-web" "$build/tolvane" "$class/class" 200 20 2>"$class/server.log" || {
            status=1
            tail -5 "$class/server.log"
        }
    else
        status=1
    fi
    # The same class while 2000 hostile connections and a guesser of class codes run.
    echo "== web_load under siege"
    mkdir -p "$class/siege"
    cp "$class/class/bnlvl34.dat" "$class/siege/"
    "$dir/web_load" "$build/tolvane-web" "$build/tolvane" "$class/siege" 200 20 siege 2>"$class/siege.log" || {
        status=1
        tail -5 "$class/siege.log"
    }
    # The server's memory under 2000 TLS handshakes that never finish.
    if [[ -x "$dir/web_siege" ]] && command -v openssl >/dev/null 2>&1; then
        echo "== web_siege"
        mkdir -p "$class/tls"
        openssl req -x509 -newkey rsa:2048 -nodes -keyout "$class/key.pem" -out "$class/cert.pem" -days 1 \
            -subj /CN=127.0.0.1 >/dev/null 2>&1
        "$dir/web_siege" "$build/tolvane-web" "$class/tls" "$class/cert.pem" "$class/key.pem" 2>"$class/tls.log" || {
            status=1
            tail -5 "$class/tls.log"
        }
    fi
    # A child's echo while teachers wait on a held lock or post wrong passwords.
    if [[ -x "$dir/teacher_load" ]]; then
        echo "== teacher_load"
        mkdir -p "$class/teacher"
        cp "$class/class/bnlvl34.dat" "$class/teacher/"
        "$dir/teacher_load" "$build/tolvane-web" "$class/teacher" 20 40 2>"$class/teacher.log" || {
            status=1
            tail -5 "$class/teacher.log"
        }
    fi
fi
# A child's echo while teachers watch the game, one of them never reading.
if [[ -x "$dir/watch_load" && -x "$build/tolvane-web" ]]; then
    echo "== watch_load"
    watched=$(mktemp -d)
    trap 'rm -rf "$installed" "${class:-}" "$watched"' EXIT
    mkdir -p "$watched/class"
    "$dir/watch_load" "$build/tolvane-web" "$watched/class" 200 2>"$watched/server.log" || {
        status=1
        tail -5 "$watched/server.log"
    }
fi
exit $status
