#!/usr/bin/env bash
# Every manual page, as the build writes it from man/, renders without a single warning
# from groff, for print and as man shows it on an 80-column terminal.
# Usage: man_pages_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is missing: skipped"
    exit 77
fi
[[ -n "$build_dir" ]] || fail "no build directory given"
pages=("$build_dir"/man/*.[1-8])
[[ -e "${pages[0]}" ]] || fail "no manual pages in $build_dir/man"
grep -l "@[A-Z_]*@" "${pages[@]}" && fail "a page holds a name the build did not fill in"
for page in "${pages[@]}"; do
    for device in ps utf8; do
        warnings=$(groff -ww -z -man -T"$device" "$page" 2>&1) || fail "groff failed on $page: $warnings"
        [[ -z "$warnings" ]] || fail "$(basename "$page") ($device): $warnings"
    done
done
echo "man pages test passed: ${#pages[@]} pages"
