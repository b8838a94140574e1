#!/usr/bin/env bash
# The teacher's password typed on a terminal: asked for twice, unseen; two that differ
# change nothing and end with status 1 and one line; two alike set the first.
# Usage: web_password_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_web
use_tmux
mkdir -p "$work/4b"
state=$work/state
"$server" code --dir "$work/4b" --state "$state" >/dev/null || fail "code did not make the state"

# Types $1, then (when the second prompt shows) $2, into `password` in a fresh pane, and
# leaves the pane's text in $work/pane.
type_passwords() {
    tmx kill-session -t game >/dev/null 2>&1
    write_pane_script "'$server' password --dir '$work/4b' --state '$state'"
    open_pane bash "$work/run.sh"
    wait_for "Teacher's password for class 4b:"
    tmx send-keys -t game -l "$1"
    tmx send-keys -t game Enter
    if [[ -n "$1" ]]; then
        wait_for "The same password again:"
        tmx send-keys -t game -l "$2"
        tmx send-keys -t game Enter
    fi
    wait_for "EXIT="
    capture >"$work/pane"
}
said() { sed -n '/^Teacher/,/^EXIT=/p' "$work/pane" | grep -v -e '^Teacher' -e '^The same' -e '^EXIT=' -e '^$'; }

before=$(cat "$state/state")
for second in "owl and pussycaat" "owl and pussyca" ""; do
    type_passwords "owl and pussycat" "$second"
    grep -qx "EXIT=1" "$work/pane" || fail "'$second' after another was taken: $(cat "$work/pane")"
    [[ "$(said)" == "tolvane-web: the two passwords differ; nothing was changed" ]] ||
        fail "two passwords that differ said: $(said)"
    [[ "$(cat "$state/state")" == "$before" ]] || fail "two passwords that differ changed the state"
done
grep -qF "pussy" "$work/pane" && fail "the typing was shown: $(cat "$work/pane")"

# An empty one is refused at once, without the second question.
type_passwords "" ""
grep -qx "EXIT=1" "$work/pane" || fail "an empty password was taken: $(cat "$work/pane")"
grep -qF "The same password again" "$work/pane" && fail "an empty password was asked for again"
[[ "$(cat "$state/state")" == "$before" ]] || fail "an empty password changed the state"

type_passwords "owl and pussycat" "owl and pussycat"
grep -qx "EXIT=0" "$work/pane" || fail "two passwords alike were refused: $(cat "$work/pane")"
[[ "$(said)" == "class 4b: the teacher's password is set" ]] || fail "two passwords alike said: $(said)"
grep -qF "pussy" "$work/pane" && fail "the typing was shown: $(cat "$work/pane")"
start_web_server
"$client" teacher "${url}teacher" "owl and pussycat" >/dev/null || fail "the password typed twice does not sign in"
stop_web_server
echo "web password test passed"
