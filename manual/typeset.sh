#!/bin/sh
# typeset.sh <groff> <source.ms> <tables folder> <version> <output.pdf>
# Typesets the manual into a PDF with every font embedded. Two passes
# collect the contents and the chapter numbers (the second with the numbers
# in place, so that its pages are the final ones); the third prints. Any
# groff warning of the last pass fails the build, so that a slip in the
# source never ships quietly. The PDF is written beside the target and
# moved into place when complete.
set -eu
groff="$1" source="$2" tables="$3" version="$4" output="$5"
work="$output.work"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

typeset () { # <contents in> <contents out> <pdf>
    "$groff" -U -Tpdf -P-e -ms -mpdf -s -t -ww -I "$(dirname "$source")" -I "$tables" \
        -dVERSION="$version" -dTOCIN="$1" -dTOCOUT="$2" "$source" > "$3" 2> "$work/log"
}

typeset "" "$work/contents.1" /dev/null || { cat "$work/log" >&2; exit 1; }
typeset "$work/contents.1" "$work/contents.2" /dev/null || { cat "$work/log" >&2; exit 1; }
if ! typeset "$work/contents.2" "" "$work/manual.pdf" || [ -s "$work/log" ]; then
    cat "$work/log" >&2
    exit 1
fi
mv -f "$work/manual.pdf" "$output"
