#!/bin/sh
# Makes a manual page or the bash completion from a program's --help:
#   from-help.sh help.awk man|bash PROGRAM TEMPLATE OUTPUT VERSION DATE
# A page is also written gzipped (OUTPUT.gz), as it is installed.
set -eu
awk_script=$1 format=$2 program=$3 template=$4 output=$5 version=$6 date=$7
help="$output.help"
# The sanitizers' leak report at exit is no part of the help.
ASAN_OPTIONS=detect_leaks=0 "$program" --help >"$help"
awk -f "$awk_script" -v format="$format" -v version="$version" -v date="$date" \
    "$help" "$template" >"$output.new"
rm -f "$help"
mv "$output.new" "$output"
if [ "$format" = man ]; then
    gzip -9nc "$output" >"$output.gz"
fi
