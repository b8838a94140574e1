#!/usr/bin/env bash
# The game in a detached tmux pane under a locale that is not UTF-8 (LANG unset, or
# LC_ALL=C): the lines, corners and blocks of the title and of a problem's table come
# from the terminal's line-drawing set and every other byte is plain ASCII. Under a
# UTF-8 locale, also one that this system lacks, the same screens show their own glyphs.
# Usage: plain_locale_test.sh <tolvane> <tolvane-bank>
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" || exit 1
use_tmux

cat >level34.txt <<'SOURCE'
problem
topic: division
|
|   ┌──────┬─────┐
|   │ Lake │ ░░█ │
|   ├──────┼─────┤
|   │ Café │ 6°  │
|   └──────┴─────┘
|   What is 8 ÷ 2?
answer: 4
check: 8 / 2
SOURCE
build_bank level34.txt bnlvl34.dat

# The pane as text, each cell that the terminal draws from its line-drawing set (between
# SO and SI in a capture with escapes) as the glyph it stands for.
drawn() {
    local line out char i alternate=0
    declare -A glyph=([j]=┘ [k]=┐ [l]=┌ [m]=└ [n]=┼ [q]=─ [t]=├ [u]=┤ [v]=┴ [w]=┬ [x]=│
        [a]=▒ [0]=█ [f]=° [g]=± [y]=≤ [z]=≥ ['{']=π ['}']=£ ['~']=· ['`']=◆)
    while IFS= read -r line; do
        out=""
        for ((i = 0; i < ${#line}; i++)); do
            char=${line:i:1}
            case "$char" in
            $'\016') alternate=1 ;;
            $'\017') alternate=0 ;;
            *) if ((alternate)) && [[ -n "${glyph[$char]:-}" ]]; then out+=${glyph[$char]}; else out+=$char; fi ;;
            esac
        done
        printf '%s\n' "$out"
    done < <(capture -e | sed 's/\x1b\[[0-9;]*m//g')
}
expect_drawn() {
    local line
    line=$(drawn | sed -n "${1}p")
    [[ "${line:$(($2 - 1)):${#3}}" == "$3" ]] || fail "$name, row $1, column $2: expected \"$3\", drawn \"$line\""
}

top=$(printf '─%.0s' $(seq 28))
double=$(printf '═%.0s' $(seq 28))
# name | the locale settings | what the screens show: line-drawing or utf-8
cases=(
    "LANG unset|unset LANG LC_ALL LC_CTYPE|line-drawing"
    "LC_ALL=C|export LC_ALL=C LANG=C.UTF-8|line-drawing"
    "LC_ALL=C.UTF-8|export LC_ALL=C.UTF-8|utf-8"
    "a UTF-8 LANG not installed|unset LC_ALL LC_CTYPE; export LANG=xx_XX.UTF-8|utf-8"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name settings shows <<<"$entry"
    rm -f brennox.ssi bnlvl34.scr
    write_pane_script "$settings; \"$game\""
    tmx kill-session -t game >/dev/null 2>&1
    open_pane "bash $work/run.sh"
    wait_for "Press any key to begin"
    if [[ "$shows" == line-drawing ]]; then
        expect_drawn 2 25 "┌${top}┐"
        expect_drawn 6 25 "│"
        expect_drawn 6 54 "│"
        expect_drawn 11 25 "└${top}┘"
    else
        expect_at 2 25 "╔${double}╗"
        expect_at 11 25 "╚${double}╝"
    fi
    tmx send-keys -t game Space
    wait_for "Please enter your name:"
    tmx send-keys -t game -l "Ann"
    tmx send-keys -t game Enter
    wait_for "Please choose your level"
    tmx send-keys -t game -l "1"
    wait_for "Your answer:"
    if [[ "$shows" == line-drawing ]]; then
        # xterm's acsc has no solid block: ncurses draws its ASCII stand-in.
        expect_drawn 4 3 "┌──────┬─────┐"
        expect_drawn 5 3 "│ Lake │ ▒▒# │"
        expect_drawn 6 3 "├──────┼─────┤"
        expect_drawn 7 3 "│ Cafe │ 6°  │"
        expect_drawn 8 3 "└──────┴─────┘"
        expect_drawn 9 3 "What is 8 / 2?"
        capture -e | LC_ALL=C grep -q $'[\x80-\xff]' && fail "$name: bytes that are not ASCII reached the terminal"
    else
        expect_at 4 3 "┌──────┬─────┐"
        expect_at 5 3 "│ Lake │ ░░█ │"
        expect_at 7 3 "│ Café │ 6°  │"
        expect_at 9 3 "What is 8 ÷ 2?"
    fi
done
echo "plain locale test passed"
