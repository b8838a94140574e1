#!/usr/bin/env bash
# Installs what the fuzzers need when it is missing: Debian's clang-19, libfuzzer-19-dev,
# and libclang-rt-19-dev for the sanitizer and fuzzer runtimes, which clang-19 only
# recommends. Installing needs root or sudo.
set -euo pipefail

runtimes=/usr/lib/llvm-19/lib/clang/19/lib/x86_64-pc-linux-gnu
if command -v clang++-19 >/dev/null && [ -f "$runtimes/libclang_rt.fuzzer.a" ] &&
    [ -f "$runtimes/libclang_rt.asan.a" ] && [ -f /usr/lib/llvm-19/lib/libFuzzer.a ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "fuzz setup: clang-19 and libFuzzer are missing, and installing them needs root or sudo" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends clang-19 libfuzzer-19-dev libclang-rt-19-dev
