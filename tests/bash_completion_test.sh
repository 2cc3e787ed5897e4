#!/bin/bash
# The bash completion of pelloran-cli, sourced by bash as bash-completion
# loads it, completing a table of command lines in a folder of ROMs,
# pictures and folders.
#
# Argument: the completion script the build made.
set -u
completion=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir pics species
touch ruby.gba FR.GBA hack.agb "my rom.gba" notes.txt pic.png PIC2.BMP normal.pal pokeroms.ini

# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: $completion cannot be sourced"; exit 1; }
complete -p pelloran-cli 2>&1 | grep -q -- '-F _pelloran_cli pelloran-cli$' ||
    { echo "FAIL: pelloran-cli gets no completion: $(complete -p pelloran-cli 2>&1)"; exit 1; }

# Completes the words of a line, the last of them being typed, and prints
# the choices sorted, one line.
choices() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _pelloran_cli pelloran-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>"$work/stderr"
    [ -s "$work/stderr" ] && echo "(stderr: $(cat "$work/stderr"))"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|'
}

failures=0
# What is typed (words separated by "|", the last one being typed), and the choices expected.
while IFS=';' read -r line expected; do
    IFS='|' read -ra words <<<"$line"
    [[ $line == *'|' ]] && words+=("")
    got=$(choices "${words[@]}")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '${line//|/ }' completes to '$got', not '$expected'"
        failures=$((failures + 1))
    fi
done <<'CASES'
pelloran-cli|im;import|import-bank|import-pack|import-species
pelloran-cli|--;--db|--help|--lang|--version
pelloran-cli|--lang|;en|es|sv
pelloran-cli|--db|;pics|pokeroms.ini|species
pelloran-cli|info|;FR.GBA|hack.agb|my rom.gba|pics|ruby.gba|species
pelloran-cli|--db|pokeroms.ini|export|r;ruby.gba
pelloran-cli|--lang|sv|info|m;my rom.gba
pelloran-cli|export|ruby.gba|1|25|;PIC2.BMP|normal.pal|pic.png|pics|species
pelloran-cli|export|ruby.gba|1|;
pelloran-cli|dump|ruby.gba|1|;--png
pelloran-cli|dump|ruby.gba|1|--;--png
pelloran-cli|import-bank|ruby.gba|1|;pics|species
pelloran-cli|species|ruby.gba|25|s;species
pelloran-cli|no-such-command|;
CASES

# Every command --help lists is offered, and the bank numbers.
all=$(choices pelloran-cli "")
for command in info export import import-bank history undo redo; do
    [[ "|$all|" == *"|$command|"* ]] || { echo "FAIL: the command $command is not offered: $all"; failures=$((failures + 1)); }
done
[[ $all == *.gba* ]] && { echo "FAIL: files offered for the command: $all"; failures=$((failures + 1)); }
banks=$(choices pelloran-cli export ruby.gba "")
[[ $banks =~ ^0\|1\|2\|3\|4\|5(\|[0-9]+)*$ ]] ||
    { echo "FAIL: the banks offered are '$banks'"; failures=$((failures + 1)); }

if [ "$failures" -gt 0 ]; then
    echo "$failures command lines complete wrongly"
    exit 1
fi
echo "pelloran-cli completes its commands, options, banks, ROMs, pictures and folders"
