# shellcheck shell=bash
# Set-up and helpers shared by the end-to-end scripts; each sources this first.
# CTest runs every script as: bash <script> <tolvane> <tolvane-bank> <build-dir> <tolvane-class>
set -u
export LC_ALL=C.UTF-8
# The programs under test, used by the scripts.
# shellcheck disable=SC2034
game=$(realpath "$1")
# shellcheck disable=SC2034
bank_tool=$(realpath "$2")
# The source tree, and the build tree that the install helpers install from.
# shellcheck disable=SC2034
source_dir=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")
build_dir=${3:+$(realpath "$3")}
# shellcheck disable=SC2034
class_tool=${4:+$(realpath "$4")}

# Each script works in a directory of its own, removed at the end with the tmux server.
socket=""
server_pid=""
cleanup() {
    # A class server the script started goes with it, whichever way the script ends.
    [[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null
    if [[ -n "$socket" ]]; then
        tmx kill-server >/dev/null 2>&1
        rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket" # tmux leaves its socket behind
    fi
    rm -rf "$work"
}
work=$(mktemp -d)
trap cleanup EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL: $*"
    if [[ -n "$socket" ]]; then
        echo "--- the pane:"
        capture
    fi
    exit 1
}

# Installs the build tree with the prefix $1, staged under $2 as DESTDIR does when it is
# given, and sets $launcher to the installed tolvane.
install_tree() {
    [[ -n "$build_dir" ]] || fail "no build directory given"
    DESTDIR=${2:-} cmake --install "$build_dir" --prefix "$1" >"$work/install.log" 2>&1 ||
        fail "the install failed: $(cat "$work/install.log")"
    launcher=${2:-}$1/games/tolvane
}

# Runs $launcher in an environment of only PATH, LC_ALL and HOME=$work/home and the
# NAME=value settings given, then after a -- the launcher's arguments, with the standard
# streams as they are: run_launcher TOLVANE_DIR="$work/class" -- one two <keys >screen.
# A command in the array run_as runs it (as another user). Many may run at once.
run_as=()
run_launcher() {
    local -a settings=()
    while (($#)) && [[ "$1" != "--" ]]; do
        settings+=("$1")
        shift
    done
    (($#)) && shift
    "${run_as[@]}" env -i PATH="$PATH" LC_ALL=C.UTF-8 HOME="$work/home" "${settings[@]}" "$launcher" "$@"
}
# run_launcher from $work/elsewhere with the keys $1 redirected: launch $' Ann\r' ....
# The last screen goes to $work/screen.txt, standard error to $work/errors.txt; the
# status is the launcher's.
launch() {
    local keys=$1
    shift
    mkdir -p "$work/elsewhere"
    (cd "$work/elsewhere" && printf '%s' "$keys" | run_launcher "$@" >"$work/screen.txt" 2>"$work/errors.txt")
}

# For the scripts that drive a real terminal: a detached tmux pane named "game" on a
# server of the script's own, so parallel runs and the user's tmux stay apart.
use_tmux() {
    if ! command -v tmux >/dev/null 2>&1; then
        echo "tmux is missing: skipped"
        exit 77 # CTest's SKIP_RETURN_CODE: a skip, not a pass
    fi
    socket="tolvane-$(basename "$0" _test.sh)-$$-$RANDOM"
}
tmx() { tmux -L "$socket" -f /dev/null "$@"; }
# Opens the 80 x 25 pane; the last argument is the command it runs.
open_pane() {
    local why
    why=$(tmx new-session -d -s game -x 80 -y 25 "$@" 2>&1) || fail "tmux did not start: $why"
}

# Writes $work/run.sh for the pane: runs the shell command line $1 on the terminal type
# $2 (an xterm unless told), then reports how it ended and the terminal's modes afterwards.
write_pane_script() {
    cat >"$work/run.sh" <<EOF
# tmux sets TERM to its own, whatever new-session -e says.
export TERM=${2:-xterm-256color} LANG=C.UTF-8
cd "$work"
$1
echo "EXIT=\$?"
echo "MODES \$(stty -a | tr '\n' ' ')"
echo "AFTERWARDS"
exec sleep 600
EOF
}

# For the scripts of the class server: sets $server and $client from the build tree, or
# skips the script where they are not built.
use_web() {
    server=$build_dir/tolvane-web
    client=$build_dir/tests/web_client
    if [[ ! -x "$server" || ! -x "$client" ]]; then
        echo "tolvane-web is not built: skipped"
        exit 77
    fi
}

# Starts the class server of the build tree in the background for the class directory
# $work/4b, on a free port, its state in $work/state, with the options given; sets $url,
# $origin, $code and $server_pid (which the script ends), or fails.
start_web_server() {
    : >"$work/out"
    "$build_dir/tolvane-web" --dir "$work/4b" --listen 127.0.0.1:0 --state "$work/state" "$@" \
        >"$work/out" 2>"$work/err" &
    server_pid=$!
    await_web_server
}
# Waits for the server $server_pid, started with its output to $work/out and its log to
# $work/err, to say where it listens and the class 4b's code; sets $url, $origin and $code.
await_web_server() {
    local deadline=$((SECONDS + 10))
    until grep -q "^class " "$work/out"; do
        kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat "$work/err")"
        ((SECONDS < deadline)) || fail "the server never said where it listens: $(cat "$work/out")"
        sleep 0.05
    done
    url=$(sed -n 's/^listening on //p' "$work/out")
    # shellcheck disable=SC2034
    origin=${url%/}
    code=$(sed -n 's/^class 4b: code //p' "$work/out")
    [[ "$url" =~ ^https?://127\.0\.0\.1:[0-9]+/$ ]] || fail "listening on: $(cat "$work/out")"
    [[ "$code" =~ ^[A-Z0-9]{4}-[A-Z0-9]{4}$ ]] || fail "class line: $(cat "$work/out")"
}
# Ends the server with SIGTERM, and fails unless it ends with status 0.
stop_web_server() {
    kill -TERM "$server_pid"
    wait "$server_pid" || fail "the server ended with status $? on SIGTERM: $(cat "$work/err")"
    server_pid=""
}
# The game processes playing in the class directory $work/4b.
games_left() {
    local pid
    for pid in $(pgrep -x tolvane); do
        [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == "$work/4b" ]] && echo "$pid"
    done
}
# Plays in the pane "game" through the WebSocket of session $1; the frames the client
# notes go to $work/events.$2.
play_in_pane() {
    write_pane_script "\"$client\" play \"${url}ws\" \"$1\" \"$origin\" \"$work/events.$2\""
    if tmx has-session -t game 2>/dev/null; then
        tmx respawn-pane -k -t game "bash $work/run.sh"
    else
        open_pane "bash $work/run.sh"
    fi
}
# Waits until connection $1 has noted the frame $2 (the whole line, as it is), at most
# $3 seconds.
wait_event() {
    local deadline=$((SECONDS + ${3:-10}))
    until grep -qxF -- "$2" "$work/events.$1" 2>/dev/null; do
        ((SECONDS < deadline)) ||
            fail "no \"$2\" on connection $1: $(cat "$work/events.$1" 2>/dev/null); the log: $(cat "$work/err")"
        sleep 0.05
    done
}

# Waits until the server's log has a line matching $1 (grep -E), at most $2 seconds: the
# server writes its log out once a second.
wait_log() {
    local deadline=$((SECONDS + ${2:-5}))
    until grep -qE -- "$1" "$work/err"; do
        ((SECONDS < deadline)) || fail "no line \"$1\" in the server's log: $(tail -5 "$work/err")"
        sleep 0.05
    done
}

# Builds the bank $2 from the problem source $1 with the bank tool, or fails.
build_bank() {
    "$bank_tool" build "$1" "$2" >build.txt 2>&1 || { cat build.txt; fail "the bank tool refused $1"; }
}

capture() { tmx capture-pane -p -t game "$@"; }
# From the game's title to the name $1 typed and entered in the pane.
enter_name() {
    wait_for "Press any key to begin"
    tmx send-keys -t game Space
    wait_for "Please enter your name:"
    tmx send-keys -t game -l "$1"
    tmx send-keys -t game Enter
}
# Waits until the pane shows the text, at most $2 seconds.
wait_for() {
    local deadline=$((SECONDS + ${2:-10}))
    until capture | grep -qF -- "$1"; do
        ((SECONDS < deadline)) || fail "\"$1\" never showed"
        sleep 0.05
    done
}
# Waits until the pane no longer shows the text.
wait_gone() {
    local deadline=$((SECONDS + ${2:-10}))
    while capture | grep -qF -- "$1"; do
        ((SECONDS < deadline)) || fail "\"$1\" stayed"
        sleep 0.05
    done
}
row() { capture | sed -n "${1}p"; }
# Asserts that row $1 holds $3 from column $2 on.
expect_at() {
    local line
    line=$(row "$1")
    [[ "${line:$(($2 - 1)):${#3}}" == "$3" ]] || fail "row $1, column $2: expected \"$3\", got \"$line\""
}
pane_flags() { tmx display-message -p -t game '#{cursor_flag} #{alternate_on}'; }
# Asserts that the pane's line starting with $1 (an stty -a report) names each mode after it.
expect_modes() {
    local prefix=$1 modes mode
    shift
    modes=$(capture -J | grep "^$prefix")
    for mode in "$@"; do
        [[ " $modes " == *" $mode "* ]] || fail "$mode is not on in: $modes"
    done
}

# Row $1 with its SGR codes.
coloured_row() { capture -e | sed -n "${1}p"; }
# The colours of the cell at row $1, column $2 as "foreground background" (xterm-256
# numbers, or "default"), from the SGR codes of the capture, whose state carries over.
cell_colours() {
    local want_row=$1 want_column=$2 fg=default bg=default row=0 column line i char params
    local -a codes
    while IFS= read -r line; do
        row=$((row + 1))
        column=0
        i=0
        while ((i < ${#line})); do
            char=${line:i:1}
            if [[ "$char" == $'\e' ]]; then
                params=${line:i+2}
                params=${params%%m*}
                i=$((i + 3 + ${#params}))
                IFS=';' read -ra codes <<<"${params:-0}"
                local k=0
                while ((k < ${#codes[@]})); do
                    case "${codes[k]}" in
                    0 | "") fg=default bg=default ;;
                    38) fg=${codes[k + 2]} k=$((k + 2)) ;;
                    48) bg=${codes[k + 2]} k=$((k + 2)) ;;
                    39) fg=default ;;
                    49) bg=default ;;
                    3[0-7]) fg=$((codes[k] - 30)) ;;
                    4[0-7]) bg=$((codes[k] - 40)) ;;
                    esac
                    k=$((k + 1))
                done
                continue
            fi
            column=$((column + 1))
            if ((row == want_row && column == want_column)); then
                echo "$fg $bg"
                return
            fi
            i=$((i + 1))
        done
        ((row == want_row)) && break
    done < <(capture -e)
    echo "no cell"
}
# Asserts the colours of a cell; $4 says what the cell is.
expect_colours() {
    local got
    got=$(cell_colours "$1" "$2")
    [[ "$got" == "$3" ]] || fail "row $1, column $2: colours \"$got\", expected \"$3\" ($4)"
}
