#!/usr/bin/env bash
# The class server's own state as a teacher and an administrator meet it: a new code
# takes the old one's place at once in a running server, a password set from a pipe is
# kept only as a hash, an empty one changes nothing, and state that cannot be used stops
# the server with one line.
# Usage: web_state_test.sh <tolvane> <tolvane-bank> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_web
mkdir -p "$work/4b"
state=$work/state

command_line() { "$server" "$1" --dir "$work/4b" --state "$state" "${@:2}"; }

start_web_server
[[ "$(stat -c %a "$state")" == 700 && "$(stat -c %a "$state/state")" == 600 ]] ||
    fail "the state is not private: $(stat -c '%a %n' "$state" "$state"/*)"
[[ "$(command_line code)" == "class 4b: code $code" ]] || fail "code shows: $(command_line code)"

# A new code, made beside the running server, counts there at once, and the sessions
# the old one opened end with it.
old_session=$("$client" code "$url" "$code") || fail "the code was refused: $old_session"
[[ "$("$client" get "${url}play" "$old_session")" == 200 ]] || fail "the session does not open the game"
new=$(command_line code --new | sed -n 's/^class 4b: code //p')
[[ -n "$new" && "$new" != "$code" ]] || fail "code --new gave '$new' for '$code'"
[[ "$("$client" code "$url" "$code")" == "status "* ]] || fail "the old code still opens a session"
[[ "$("$client" get "${url}play" "$old_session")" == "303 /" ]] || fail "the old code's session still plays"
"$client" code "$url" "$new" >/dev/null || fail "the new code was refused"

# The teacher's password: from a pipe, kept only as a hash; an empty one changes nothing.
printf 'owl and pussycat\n' | command_line password >"$work/said" 2>&1 || fail "password: $(cat "$work/said")"
grep -rqF "owl and pussycat" "$state" && fail "the password is in the state in the clear"
grep -qF '$argon2id$' "$state/state" || fail "no argon2id hash in the state"
# A new password ends the teacher's sessions of the old one.
teacher=$("$client" teacher "${url}teacher" "owl and pussycat") || fail "the password was refused: $teacher"
[[ "$("$client" get "${url}teacher" "$teacher")" == "303 /teacher/report" ]] || fail "the teacher is not signed in"
printf 'a new moon\n' | command_line password >"$work/said" 2>&1 || fail "password: $(cat "$work/said")"
[[ "$("$client" get "${url}teacher" "$teacher")" == 200 ]] || fail "the old password's session still signs in"
printf 'owl and pussycat\n' | command_line password >"$work/said" 2>&1 || fail "password: $(cat "$work/said")"
before=$(cat "$state/state")
printf '\n' | command_line password >"$work/said" 2>&1 && fail "an empty password was taken"
(($(wc -l <"$work/said") == 1)) || fail "an empty password is not one line: $(cat "$work/said")"
[[ "$(cat "$state/state")" == "$before" ]] || fail "an empty password changed the state"
grep -qF "owl and pussycat" "$work/err" "$work/out" && fail "the password reached the server's output"
stop_web_server

# State the server must not use: it stops at start, with one line naming it, and status 1.
refused() {
    "$server" --dir "$work/4b" --listen 127.0.0.1:0 --state "$state" >"$work/out" 2>"$work/err"
    local status=$?
    ((status == 1)) || fail "$1: the server ended with $status: $(cat "$work/err")"
    (($(wc -l <"$work/err") == 1)) || fail "$1: not one line: $(cat "$work/err")"
    grep -qF "$2" "$work/err" || fail "$1: $(cat "$work/err")"
}
cp "$state/state" "$work/kept"
rm "$state/state"
ln -s "$work/kept" "$state/state"
refused "a linked state file" "symbolic link"
rm "$state/state"
cp "$work/kept" "$state/state"
chmod 644 "$state/state"
refused "a state file others may read" "read by others"
chmod 600 "$state/state"
chmod 777 "$state"
refused "a state directory others may change" "changed by others"
chmod 700 "$state"
printf 'not a state\n' >"$state/state"
refused "a file that is no state" "is not the server's state"
echo "web state test passed"
