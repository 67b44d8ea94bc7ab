#!/usr/bin/env bash
# completion_test.sh MSGSCOUT COMPLETIONS_DIR
# Drives the bash completion as bash does on Tab and checks that it offers
# every option that msgscout --help lists, long and short, so the completions
# cannot fall behind the program; that the zsh and fish completions name every
# long option too (and parse, where those shells are installed); and that
# values and operands complete as they should.
set -uo pipefail
program=$1
dir=$2
PATH=$(dirname "$program"):$PATH
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$dir/msgscout.bash" || { echo "FAIL: $dir/msgscout.bash does not load"; exit 1; }

# What bash offers for the words given, the last being the one under the cursor.
# bash's printf writes each line on its own, so whatever reads this reads it to
# the end (grep without -q): a reader that stops at its match leaves printf a
# closed pipe, and under pipefail that fails the check by chance.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _msgscout
    printf '%s\n' "${COMPREPLY[@]}"
}

help=$("$program" --help) || { echo "FAIL: $program --help"; exit 1; }
mapfile -t longs < <(grep -oE '^ +(-[[:alnum:]], )?--[[:alnum:]-]+' <<<"$help" | grep -oE -- '--[[:alnum:]-]+')
mapfile -t shorts < <(grep -oE '^ +-[[:alnum:]],' <<<"$help" | grep -oE -- '-[[:alnum:]]')
[ ${#longs[@]} -gt 0 ] || fail "found no long option in --help"

for option in "${longs[@]}" "${shorts[@]}"; do
    complete_words msgscout "$option" | grep -xF -- "$option" >/dev/null || fail "bash: $option is not completed"
done
for option in "${longs[@]}"; do
    # From its first three letters, among the others that start so.
    complete_words msgscout "${option:0:4}" | grep -xF -- "$option" >/dev/null || fail "bash: ${option:0:4} does not offer $option"
    grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|$)" "$dir/_msgscout" || fail "zsh: $option is missing"
    grep -qE -- "-l ${option#--}( |$)" "$dir/msgscout.fish" || fail "fish: $option is missing"
done

# After --, only operands: no option is offered.
[ -z "$(complete_words msgscout -- -)" ] || fail "bash: options offered after --"
# A file for --names, in either spelling.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/names.txt"
complete_words msgscout --names "$work/na" | grep -xF "$work/names.txt" >/dev/null || fail "bash: --names FILE does not complete files"
# Bash splits --names=FILE at the = (COMP_WORDBREAKS) and completes what
# follows it; where = breaks no word, the reply keeps the option before it.
complete_words msgscout --names = "$work/na" | grep -xF "$work/names.txt" >/dev/null || fail "bash: --names=FILE does not complete files"
complete_words msgscout "--names=$work/na" | grep -xF -- "--names=$work/names.txt" >/dev/null || fail "bash: --names=FILE as one word"
# Window classes, in either spelling, quoted where the shell needs it.
complete_words msgscout --class = Sys | grep -xF SysListView32 >/dev/null || fail "bash: --class=NAME does not complete classes"
complete_words msgscout -c Sys | grep -xF SysListView32 >/dev/null || fail "bash: -c NAME does not complete classes"
complete_words msgscout -c '#3' | grep -xF '\#32770' >/dev/null || fail "bash: #32770 is not quoted"
# An operand that is a number is not completed with files.
[ -z "$(cd "$work" && complete_words msgscout 5 n)" ] || fail "bash: operands complete as files"

if command -v zsh >/dev/null; then
    zsh -n "$dir/_msgscout" || fail "zsh: _msgscout does not parse"
fi
if command -v fish >/dev/null; then
    fish -n "$dir/msgscout.fish" || fail "fish: msgscout.fish does not parse"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "completions cover all ${#longs[@]} long and ${#shorts[@]} short options of --help"
