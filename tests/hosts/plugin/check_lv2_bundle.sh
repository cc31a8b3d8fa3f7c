#!/usr/bin/env bash
# The LV2 bundle's Turtle passes the LV2 validator with the ontologies
# installed on this machine, and lilv lists the plug-in with its audio, control and latency ports.
# lilv sees only the built bundle (a private LV2_PATH holding a link to it),
# never a copy installed elsewhere. Texts are searched with here-strings, not
# `echo | grep -q`: under pipefail, grep quitting at its first match can cut
# echo off with SIGPIPE, and a found text would read as missing.
set -euo pipefail
bundle="$1"
uri="$2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
path="$work/lv2"
mkdir "$path"
ln -s "$(cd "$bundle" && pwd)" "$path/$(basename "$bundle")"

# lv2_validate passes its arguments on unquoted: a path with a space (the
# bundle's name has one) would be split and skipped, so it reads the Turtle
# through a link without one. It exits 0 even when it finds errors.
ln -s "$(cd "$bundle" && pwd)" "$work/bundle"
report=$(lv2_validate "$work"/bundle/*.ttl 2>&1)
tail -3 <<<"$report"
if grep -q "Skipping file $work/bundle" <<<"$report"; then
    echo "lv2_validate skipped the bundle's Turtle"
    exit 1
fi
grep -q "Found 0 errors" <<<"$report"
info=$(LV2_PATH="$path" lv2info "$uri")
for expected in "Name:              SOLAVIN 2" "Symbol:      audio_in_1" "Symbol:      audio_in_2" \
                "Symbol:      audio_out_1" "Symbol:      audio_out_2" "Has latency:       yes" \
                "Symbol:      in"; do
    if ! grep -qF "$expected" <<<"$info"; then
        echo "lv2info lacks: $expected"
        exit 1
    fi
done
# lilv read the bundle built here.
grep -qF "Bundle:            file://$path/" <<<"$info"
# The control input takes MIDI.
grep -q "midi:MidiEvent" "$bundle/dsp.ttl"
echo "lv2info lists the plug-in with its ports"
